#include "base/byte_stream.h"
#include "engine/match_engine.h"
#include "template/page_stream.h"
#include "template/template_editing.h"

namespace kel {
namespace {

/// Older revisions of the flag word have no format flag, and count as having it set.
bool FormatFlagOf(uint16_t flagWord) {
  return (flagWord & kFlagWordRevisionMask) < kFlagWordRevision || (flagWord & kFlagWordFormatFlag) != 0;
}

}  // namespace

std::optional<uint16_t> MatchEngine::ReadTemplateTag(ByteView stream) {
  if (stream.size() < kFormatTagSize) return Refuse(Operation::kReadTemplateTag);
  return ByteReader(stream).ReadU16();
}

Outcome<FormatTag> MatchEngine::GetTemplateFormatTag(ByteView stream) {
  if (stream.empty()) return Refuse(Operation::kGetTemplateFormat);
  const auto tag = ReadTemplateFormatTag(stream);
  if (!tag) return kNothing;
  return *tag;
}

Outcome<TemplateKind> MatchEngine::GetTemplateFormat(ByteView stream) {
  const auto tag = GetTemplateFormatTag(stream);
  if (!tag) return tag.Reason();
  if (*tag == FormatTag::kHM || *tag == FormatTag::kHL) return TemplateKind{*tag, *tag == FormatTag::kHM};

  return reporter_.Run(Operation::kGetTemplateFormat, [&](ErrorRecord& error) -> Outcome<TemplateKind> {
    const auto flagWord = GetTemplateBlockField(stream, error);
    if (!flagWord) return kFailed;
    if (flagWord->result != StreamResult::kDone) return kNothing;
    return TemplateKind{*tag, FormatFlagOf(flagWord->word)};
  });
}

std::optional<PageType> MatchEngine::GetFirstBlockType(ByteView stream) {
  if (stream.size() < kFormatTagSize + kPageHeaderSize) return Refuse(Operation::kGetFirstBlockType);
  return PageHeader::FromWord(*ByteReader(stream.subspan(kFormatTagSize)).ReadU16()).type;
}

std::optional<bool> MatchEngine::IsTwoStageTemplate(ByteView stream) {
  return reporter_.Run(Operation::kIsTwoStageTemplate, [&](ErrorRecord& error) -> std::optional<bool> {
    const auto flagWord = GetTemplateBlockField(stream, error);
    if (!flagWord || flagWord->result != StreamResult::kDone) return kFailed;
    return IsTwoStageFlagWord(flagWord->word);
  });
}

std::optional<int> MatchEngine::GetRecordFeatureCount(ByteView stream) {
  return reporter_.Run(Operation::kGetRecordFeatureCount,
                       [&](ErrorRecord& error) { return kel::GetRecordFeatureCount(stream, error); });
}

Outcome<ItemSummary> MatchEngine::GetTemplateItemSummary(ByteView stream) {
  return reporter_.Run(Operation::kGetTemplateItemSummary,
                       [&](ErrorRecord& error) { return BuildItemSummary(stream, error); });
}

std::optional<StreamFlagWord> MatchEngine::GetTemplateBlobKind(ByteView stream) {
  return reporter_.RunUnreported([&](ErrorRecord& error) { return GetTemplateBlockField(stream, error); });
}

std::optional<StreamResult> MatchEngine::SetTemplateBlobKind(std::span<const MutableByteView> streams,
                                                             uint16_t word) {
  return reporter_.RunUnreported(
      [&](ErrorRecord& error) { return SetTemplateBlockField(streams, word, error); });
}

Outcome<uint16_t> MatchEngine::GetTemplateDnum(ByteView stream) {
  return reporter_.RunUnreported([&](ErrorRecord& error) { return kel::GetTemplateDnum(stream, error); });
}

Outcome<EngineVector<Bytes>> MatchEngine::SetTemplateDnum(std::span<const ByteView> streams, uint16_t word) {
  return reporter_.RunUnreported(
      [&](ErrorRecord& error) { return kel::SetTemplateDnum(streams, word, Format(), error); });
}

Outcome<Bytes> MatchEngine::GetTemplateExtension(ByteView stream) {
  return reporter_.RunUnreported(
      [&](ErrorRecord& error) { return kel::GetTemplateExtension(stream, error); });
}

Outcome<EngineVector<Bytes>> MatchEngine::SetTemplateExtension(std::span<const ByteView> streams,
                                                               ByteView data) {
  return reporter_.RunUnreported(
      [&](ErrorRecord& error) { return kel::SetTemplateExtension(streams, data, Format(), error); });
}

Outcome<EngineVector<Bytes>> MatchEngine::RemoveTemplateExtension(std::span<const ByteView> streams) {
  return reporter_.RunUnreported(
      [&](ErrorRecord& error) { return kel::RemoveTemplateExtension(streams, Format(), error); });
}

Outcome<ByteView> MatchEngine::FindTemplateExtension(ByteView stream, ExtensionId id) {
  return reporter_.Run(Operation::kFindTemplateExtension,
                       [&](ErrorRecord& error) { return FindExtensionInStream(stream, id, error); });
}

std::optional<StreamResult> MatchEngine::WriteTemplateExtensions(std::span<const MutableByteView> streams,
                                                                 ByteView data, ExtensionId id) {
  return reporter_.Run(Operation::kWriteTemplateExtensions,
                       [&](ErrorRecord& error) { return WriteExtensionInStreams(streams, data, id, error); });
}

std::optional<StrippedTemplates> MatchEngine::StripTemplateExtensions(std::span<const ByteView> streams) {
  return reporter_.Run(Operation::kStripTemplateExtensions,
                       [&](ErrorRecord& error) { return StripExtensionPages(streams, error); });
}

std::optional<StreamResult> MatchEngine::SetCaptureInfo(MutableByteView stream, CaptureInfoField field,
                                                        uint64_t value) {
  if (stream.empty()) return kFailed;
  return reporter_.Run(Operation::kSetCaptureInfo, [&](ErrorRecord& error) {
    if (field != CaptureInfoField::kAll) return kel::SetCaptureInfo(stream, field, value, error);
    const CaptureStamp stamp{.matchingMode = matchingMode_,
                             .correctionMode = static_cast<uint32_t>(captureParams_.correctionMode),
                             .lineMapCount = static_cast<uint32_t>(extractResult_.derivativeVariantUsed),
                             .engineVersion = engineVersion_};
    return StampCaptureInfo(stream, stamp, error);
  });
}

std::optional<CaptureInfoValue> MatchEngine::GetCaptureInfo(ByteView stream, CaptureInfoField field) {
  if (stream.empty()) return kFailed;
  return reporter_.Run(Operation::kGetCaptureInfo,
                       [&](ErrorRecord& error) { return kel::GetCaptureInfo(stream, field, error); });
}

}  // namespace kel
