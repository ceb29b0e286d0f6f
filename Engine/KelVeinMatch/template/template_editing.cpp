#include "template/template_editing.h"

#include <utility>

#include "template/extension_page.h"
#include "template/flag_word.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kFile{53};
constexpr SourceFile kMaskFile{91};

Outcome<PageList> Decode(ByteView stream, ErrorRecord& error) {
  if (stream.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  return DecodeTemplate(stream, error);
}

NoValue ReasonOf(Status /*failed*/) { return {.failed = true}; }
NoValue ReasonOf(const Outcome<MaskResult>& outcome) { return outcome.Reason(); }

/// `edit(PageList&)` answers with a `Status`, or with an `Outcome` when it may find nothing to change.
template <typename Edit>
Outcome<EngineVector<Bytes>> EditFirstTemplate(std::span<const ByteView> streams, TemplateFormat format,
                                               Edit edit, ErrorRecord& error, SourceFile file = kFile) {
  const StageScope stage(file, error);
  if (streams.empty() || streams.front().empty()) return Fail(file, ErrorCode::kInvalidArgument, error);
  auto pages = DecodeTemplate(streams.front(), error);
  if (!pages) return pages.Reason();
  if (const auto done = edit(*pages); !done) return ReasonOf(done);
  auto edited = EncodeTemplate(std::move(*pages), {.kind = VeinKind::kChainCode, .format = format}, error);
  if (!edited) return kFailed;

  EngineVector<Bytes> results;
  results.push_back(std::move(edited->bytes));
  for (const ByteView stream : streams.subspan(1)) results.emplace_back(stream.begin(), stream.end());
  return results;
}

}  // namespace

Outcome<Bytes> GetTemplateExtension(ByteView stream, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto pages = Decode(stream, error);
  if (!pages) return pages.Reason();
  const Bytes* data = GetExtensionData(*pages);
  if (data == nullptr) return kNothing;
  return *data;
}

Outcome<uint16_t> GetTemplateDnum(ByteView stream, ErrorRecord& error) {
  const auto pages = Decode(stream, error);
  if (!pages) return pages.Reason();
  const auto word = GetLinePageDnum(*pages);
  if (!word) return kNothing;
  return *word;
}

std::optional<int> GetRecordFeatureCount(ByteView stream, ErrorRecord& error) {
  if (stream.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const auto features = DecodeFeatureSet(stream, error);
  if (!features || features->veins.empty()) return Fail(kFile, ErrorCode::kStepFailed, error);
  return static_cast<int>(features->veins.back().segment.size());
}

Outcome<EngineVector<Bytes>> SetTemplateExtension(std::span<const ByteView> streams, ByteView data,
                                                  TemplateFormat format, ErrorRecord& error) {
  const auto edit = [&](PageList& pages) { return SetExtensionData(data, pages, error); };
  return EditFirstTemplate(streams, format, edit, error);
}

Outcome<EngineVector<Bytes>> RemoveTemplateExtension(std::span<const ByteView> streams, TemplateFormat format,
                                                     ErrorRecord& error) {
  const auto edit = [](PageList& pages) {
    RemoveExtensionData(pages);
    return kOk;
  };
  return EditFirstTemplate(streams, format, edit, error);
}

Outcome<EngineVector<Bytes>> SetTemplateDnum(std::span<const ByteView> streams, uint16_t word,
                                             TemplateFormat format, ErrorRecord& error) {
  const auto edit = [&](PageList& pages) { return SetLinePageDnum(word, pages, error); };
  return EditFirstTemplate(streams, format, edit, error);
}

Outcome<EngineVector<Bytes>> SetTemplateMask(std::span<const ByteView> streams,
                                             const std::optional<MaskRectangle>& rectangle, ImageView mask,
                                             TemplateFormat format, ErrorRecord& error) {
  const auto edit = [&](PageList& pages) -> Outcome<MaskResult> {
    const auto result = SetMaskPage(rectangle, mask, pages, error);
    if (!result) return kFailed;
    if (*result == MaskResult::kNothingSet) return kNothing;
    return *result;
  };
  return EditFirstTemplate(streams, format, edit, error, kMaskFile);
}

}  // namespace kel
