// What a host can learn about a template without matching it.
#include "engine/match_engine.h"
#include "module/failure.h"
#include "zel_match.h"

using namespace kel;

namespace {

/// Hosts count versions from an earlier start than the flag word does.
constexpr uint32_t kVersionOfRevisionZero = 6;

uint32_t Unreadable(const ModuleRecord& module, TraceLine line = std::source_location::current()) {
  ReportInternalFailure(module, line);
  return kZelErrorProcessing;
}

uint32_t FamilyOf(FormatTag tag) {
  if (tag == FormatTag::kHM || tag == FormatTag::kHL) return kZelFamilyHLOrHM;
  return tag == FormatTag::kH2 ? kZelFamilyH2 : kZelFamilyOther;
}

uint32_t IndexModeOf(int indexVersion) {
  if (indexVersion == kSpectrumIndexVersion) return 1;
  return HasChainHistograms(indexVersion) ? 2 : 0;
}

uint32_t Inspect(ModuleRecord& module, ByteView stream, uint32_t mode, TemplateInspection& found) {
  MatchEngine& engine = *module.engine;
  const auto format = engine.GetTemplateFormat(stream);
  if (!format) return Unreadable(module);
  found.formatFlag = format->formatFlag;
  if (mode == kZelInspectFormatFlag) return kZelOk;
  found.family = FamilyOf(format->tag);

  const auto flagWord = engine.GetTemplateBlobKind(stream);
  if (!flagWord) return Unreadable(module);
  found.twoStage = IsTwoStageFlagWord(flagWord->word);
  found.version = (flagWord->word & kFlagWordRevisionMask) + kVersionOfRevisionZero;

  const auto firstPage = engine.GetFirstBlockType(stream);
  if (!firstPage) return Unreadable(module);
  found.notChainCode = *firstPage != PageType::kChainCode;
  found.compacted = (flagWord->word & kFlagWordCompacted) != 0;

  const auto indexVersion = found.notChainCode != 0 ? 0 : engine.GetTemplateIndexVersion(stream, true);
  if (!indexVersion) return Unreadable(module);
  found.indexVersion = *indexVersion;
  found.indexMode = IndexModeOf(*indexVersion);
  return kZelOk;
}

}  // namespace

uint32_t ZelMatch_HVDCheck(ZelModule handle, const void* data, uint32_t size, TemplateInspection* inspection,
                           uint32_t mode) {
  return RunExport(handle, [&](ModuleRecord& module) {
    if (data == nullptr || size == 0 || inspection == nullptr || !module.engine) return Unreadable(module);
    return Inspect(module, {static_cast<const uint8_t*>(data), size}, mode, *inspection);
  });
}
