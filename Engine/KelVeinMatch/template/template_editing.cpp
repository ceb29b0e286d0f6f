#include "template/template_editing.h"

#include <utility>

#include "template/extension_page.h"
#include "template/flag_word.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kFile{53};

Outcome<PageList> Decode(ByteView stream, ErrorRecord& error) {
  if (stream.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  return DecodeTemplate(stream, error);
}

template <typename Edit>
Outcome<EngineVector<Bytes>> EditFirstTemplate(std::span<const ByteView> streams, TemplateFormat format,
                                               Edit edit, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (streams.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  auto pages = Decode(streams.front(), error);
  if (!pages) return pages.Reason();
  if (!edit(*pages)) return kFailed;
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

}  // namespace kel
