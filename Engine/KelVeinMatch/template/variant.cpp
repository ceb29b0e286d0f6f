#include "template/variant.h"

#include <algorithm>
#include <utility>

#include "imaging/polyline.h"
#include "template/field_table.h"
#include "template/segment_codec.h"

namespace kel {
namespace {

constexpr SourceFile kBodyFile{49};
constexpr SourceFile kDecoderFile{31};

ListForm VariantListForm(FormatTag tag) {
  using enum FormatTag;
  const bool isShort = tag == kHB || tag == kHC || tag == kHL || tag == kH2 || tag == kHM;
  return isShort ? ListForm::kShort : ListForm::kLong;
}

Status AppendRetainedSegments(const SegmentList& reference, std::span<const uint16_t> deleted,
                              SegmentList& lines, ErrorRecord& error) {
  for (size_t index = 0; index < reference.segment.size(); ++index) {
    if (std::ranges::binary_search(deleted, index)) continue;
    if (!AddSegment(lines, reference.segment[index], error)) return kFailed;
  }
  return kOk;
}

}  // namespace

Status WriteDeletedList(ByteWriter& out, std::span<const uint16_t> deleted, ErrorRecord& error) {
  if (!std::in_range<uint16_t>(deleted.size()) || !std::ranges::is_sorted(deleted)) {
    return Fail(kBodyFile, ErrorCode::kNotPossible, error);
  }
  out.Write(static_cast<uint16_t>(deleted.size()));
  for (size_t previous = 0; const size_t index : deleted) {
    WriteContinuedCount(out, index - previous);
    previous = index;
  }
  return kOk;
}

Outcome<EngineVector<uint16_t>> ReadDeletedList(ByteReader& in, ErrorRecord& error) {
  const auto count = in.ReadU16();
  if (!count) return kNothing;
  EngineVector<uint16_t> deleted;
  deleted.reserve(std::min<size_t>(*count, in.Remaining()));
  for (size_t index = 0; deleted.size() < *count;) {
    const auto gap = ReadContinuedCount(in, error);
    if (!gap) return kFailed;
    index += *gap;
    if (!std::in_range<uint16_t>(index)) return Fail(kBodyFile, ErrorCode::kNotPossible, error);
    deleted.push_back(static_cast<uint16_t>(index));
  }
  return deleted;
}

Status WriteVariant(ByteWriter& out, const Variant& variant, ErrorRecord& error) {
  const StageScope stage(kBodyFile, error);
  if (!WriteSegmentList(out, ListForm::kShort, variant.lines, error)) return kFailed;
  return WriteDeletedList(out, variant.deleted, error);
}

Outcome<Variant> ReadVariant(ByteReader& in, FormatTag tag, ErrorRecord& error) {
  const StageScope stage(kBodyFile, error);
  auto lines = ReadSegmentList(in, VariantListForm(tag), error);
  if (!lines) return lines.Reason();
  auto deleted = ReadDeletedList(in, error);
  if (!deleted) return deleted.Reason();
  return Variant{std::move(*lines), std::move(*deleted)};
}

void DumpVariant(std::FILE& out, const Variant& variant) {
  std::fputs("<<Variant>>\n", &out);
  DumpStruct(out, variant.lines);
  if (!variant.deleted.empty()) std::fputs("<dellist>\n", &out);
  for (int position = 0; const uint16_t index : variant.deleted) {
    std::fprintf(&out, "%d: %d\n", position++, index);
  }
}

std::optional<SegmentList> DecodeDiffPage(const Variant& variant, const SegmentList* reference,
                                          ErrorRecord& error) {
  const StageScope stage(kDecoderFile, error);
  auto lines = DensifySegmentList(variant.lines, error);
  if (!lines) return kFailed;
  if (reference != nullptr && !AppendRetainedSegments(*reference, variant.deleted, *lines, error)) {
    return kFailed;
  }
  return lines;
}

}  // namespace kel
