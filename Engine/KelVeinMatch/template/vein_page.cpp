#include "template/vein_page.h"

#include <array>
#include <optional>
#include <utility>

#include "base/overloaded.h"
#include "imaging/polyline.h"
#include "template/field_table.h"
#include "template/segment_codec.h"

namespace kel {
namespace {

constexpr SourceFile kFile{51};

std::optional<VeinRepresentation> BuildRepresentation(VeinKind kind, double tolerance,
                                                      const SegmentList& lines, ErrorRecord& error) {
  switch (kind) {
    case VeinKind::kSegmentList:
      return PlainLines{};
    case VeinKind::kChainCode:
      return SegmentListToChainCode(lines, error);
    case VeinKind::kOldChainCode: {
      OldChainCode code;
      if (!SegmentListToOldChainCode(lines, OldChainRole::kVein, code, error)) return kFailed;
      return code;
    }
    case VeinKind::kVector:
    case VeinKind::kVariant: {
      auto polylines = SimplifySegmentList(lines, tolerance, error);
      if (!polylines) return kFailed;
      if (kind == VeinKind::kVector) return VectorLines{std::move(*polylines)};
      return Variant{.lines = std::move(*polylines)};
    }
  }
  return Fail(kFile, ErrorCode::kInvalidArgument, error);
}

template <typename Representation, typename Body>
Outcome<VeinPage> PageOf(Outcome<Body> body) {
  if (!body) return body.Reason();
  return VeinPage{.stored = Representation{std::move(*body)}};
}

}  // namespace

VeinKind VeinPage::Kind() const {
  using enum VeinKind;
  constexpr std::array kKindOfAlternative{kSegmentList, kChainCode, kOldChainCode, kVector, kVariant};
  static_assert(kKindOfAlternative.size() == std::variant_size_v<VeinRepresentation>);
  return kKindOfAlternative[stored.index()];
}

Status BuildVeinPage(VeinKind kind, double tolerance, VeinPage& page, ErrorRecord& error) {
  auto representation = BuildRepresentation(kind, tolerance, page.lines, error);
  if (!representation) return kFailed;
  page.stored = std::move(*representation);
  return kOk;
}

Status RestoreVeinPageSegments(const SegmentList* reference, VeinPage& page, ErrorRecord& error) {
  auto lines =
      std::visit(Overloaded{
                     [&](const PlainLines&) { return std::optional(std::move(page.lines)); },
                     [&](const ChainCode& code) { return ChainCodeToSegmentList(code, error); },
                     [&](const OldChainCode& code) {
                       return OldChainCodeToSegmentList(code, OldChainRole::kVein, error);
                     },
                     [&](const VectorLines& vector) { return DensifySegmentList(vector.polylines, error); },
                     [&](const Variant& variant) { return DecodeDiffPage(variant, reference, error); },
                 },
                 page.stored);
  if (!lines) return kFailed;
  page.lines = std::move(*lines);
  return kOk;
}

Status WriteVeinPage(ByteWriter& out, const VeinPage& page, ErrorRecord& error) {
  return std::visit(Overloaded{
                        [&](const PlainLines&) { return WriteStruct(out, page.lines, error); },
                        [&](const ChainCode& code) { return WriteChainCode(out, code, error); },
                        [&](const OldChainCode& code) { return WriteOldChainCode(out, code, error); },
                        [&](const VectorLines& vector) {
                          return WriteSegmentList(out, ListForm::kLong, vector.polylines, error);
                        },
                        [&](const Variant& variant) { return WriteVariant(out, variant, error); },
                    },
                    page.stored);
}

Outcome<VeinPage> ReadVeinPage(ByteReader& in, VeinKind kind, FormatTag tag, ErrorRecord& error) {
  switch (kind) {
    case VeinKind::kSegmentList: {
      auto lines = ReadStruct<SegmentList>(in, error);
      if (!lines) return kNothing;
      return VeinPage{.lines = std::move(*lines)};
    }
    case VeinKind::kChainCode:
      return PageOf<ChainCode>(ReadChainCode(in, error));
    case VeinKind::kOldChainCode:
      return PageOf<OldChainCode>(ReadOldChainCode(in, error));
    case VeinKind::kVector:
      return PageOf<VectorLines>(ReadSegmentList(in, ListForm::kLong, error));
    case VeinKind::kVariant:
      return PageOf<Variant>(ReadVariant(in, tag, error));
  }
  return kNothing;
}

void DumpVeinPage(std::FILE& out, const VeinPage& page) {
  const auto dumpList = [&](const char* title, const SegmentList& list) {
    std::fputs(title, &out);
    DumpStruct(out, list);
  };
  std::fputs("<<VeinPage>>\n", &out);
  std::visit(Overloaded{
                 [&](const PlainLines&) { dumpList("<<SegmentList>>\n", page.lines); },
                 [&](const ChainCode& code) { DumpChainCode(out, code); },
                 [&](const OldChainCode& code) { DumpOldChainCode(out, code); },
                 [&](const VectorLines& vector) { dumpList("<<Vector>>\n", vector.polylines); },
                 [&](const Variant& variant) { DumpVariant(out, variant); },
             },
             page.stored);
}

}  // namespace kel
