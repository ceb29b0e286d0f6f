#include "identify/thresholds.h"

#include <source_location>

#include "engine/match_engine.h"
#include "module/failure.h"

namespace kel {
namespace {

constexpr size_t kLoosestLevel = kZelFarLevelCount - 1;
constexpr size_t kSecondBoundLevel = 1;

/// The detail words of a combination that the table marks as unsupported.
constexpr uint32_t kNoThresholdDetail = 0x5448000A;
constexpr uint32_t kNoScaledThresholdDetail = 0x5448000B;

size_t RowOf(const ModuleRecord& module, FormatTag enrolled) {
  switch (enrolled) {
    case FormatTag::kHD:
      return kZelCurveRowHD;
    case FormatTag::kHB:
      return kZelCurveRowHB;
    case FormatTag::kHC:
      return kZelCurveRowHC;
    case FormatTag::kH2:
    case FormatTag::kHL:
    case FormatTag::kHM:
      return kZelCurveRowNew;
    default:
      Refuse(module, kZelErrorProcessing);
  }
}

size_t ColumnOf(const ModuleRecord& module, FormatTag probe) {
  switch (probe) {
    case FormatTag::kHB:
      return kZelCurveColumnHB;
    case FormatTag::kHL:
    case FormatTag::kHM:
      return kZelCurveColumnHLOrHM;
    case FormatTag::kH2:
      return kZelCurveColumnH2;
    default:
      Refuse(module, kZelErrorProcessing);
  }
}

size_t SlotOf(const ModuleRecord& module, MatchPurpose purpose) {
  const uint32_t mode = module.enrolment.mode;
  Require(module, mode == kZelEnrolModePlain || mode == kZelEnrolModeCompact, kZelErrorProcessing);
  size_t slot = 0;
  if (mode == kZelEnrolModePlain) slot += kZelCurveSlotPlainMode;
  if (purpose == MatchPurpose::kIdentify) slot += kZelCurveSlotIdentify;
  return slot;
}

SelectedThresholds LookUp(const ModuleRecord& module, MatchEngine& engine, ByteView enrolled,
                          TemplateKind probe, uint32_t farLevel, MatchPurpose purpose) {
  const auto enrolledTag = engine.GetTemplateFormatTag(enrolled);
  Require(module, enrolledTag && farLevel < kZelFarLevelCount, kZelErrorProcessing);
  const size_t column = ColumnOf(module, probe.tag);
  const size_t row = RowOf(module, *enrolledTag);
  const size_t slot = SlotOf(module, purpose);

  const auto stage = [&](size_t stageColumn) {
    const auto& slots = module.matching.curves.thresholds[row][stageColumn][probe.formatFlag ? 1 : 0];
    return StageThresholds{.levelBase = slots[slot][kLoosestLevel],
                           .threshold = slots[slot][farLevel],
                           .secondBound = slots[slot][kSecondBoundLevel],
                           .scaledThreshold = slots[slot + kZelCurveSlotScaled][farLevel],
                           .scaledSecondBound = slots[slot + kZelCurveSlotScaled][kSecondBoundLevel]};
  };
  return {stage(column), stage(column + kZelCurveColumnTwoStage)};
}

std::nullopt_t ReportUnsupported(const ModuleRecord& module, uint32_t detail,
                                 TraceLine line = std::source_location::current()) {
  LLCError_SetErrorInfoExt(module.host.companionHandle, kLlcLevelError, kLlcErrorData, kLlcCategoryModule, 0,
                           0, line.Point(), detail, 0, 0, 0, 0, 0, 0, 0, 0);
  return std::nullopt;
}

bool HasThresholds(const StageThresholds& stage) { return stage.levelBase != 0 && stage.threshold != 0; }
bool HasScaledThreshold(const StageThresholds& stage) { return stage.scaledThreshold != 0; }

}  // namespace

std::optional<SelectedThresholds> SelectThresholdCurve(const ModuleRecord& module, MatchEngine& engine,
                                                       ByteView enrolled, TemplateKind probe,
                                                       uint32_t farLevel, MatchPurpose purpose) {
  SelectedThresholds selected;
  const auto lookUp = [&] { selected = LookUp(module, engine, enrolled, probe, farLevel, purpose); };
  if (CatchFailure(module, lookUp) != kZelOk) return std::nullopt;

  // The table need not serve one-stage "H2" probes.
  const auto neededStages = [&](auto has) {
    return has(selected.twoStage) && (probe.tag == FormatTag::kH2 || has(selected.oneStage));
  };
  if (!neededStages(HasThresholds)) return ReportUnsupported(module, kNoThresholdDetail);
  if (module.enrolment.mode == kZelEnrolModeCompact && !neededStages(HasScaledThreshold)) {
    return ReportUnsupported(module, kNoScaledThresholdDetail);
  }
  return selected;
}

double SelectLegacyThreshold(ModuleRecord& module, ByteView stream) {
  const auto tag = RequireEngine(module).GetTemplateFormatTag(stream);
  if (!tag) return 0;
  switch (*tag) {
    case FormatTag::kHB:
    case FormatTag::kHC:
    case FormatTag::kHD:
      return module.matching.legacyThresholdB;
    case FormatTag::kHL:
    case FormatTag::kHM:
      return module.matching.legacyThresholdM;
    default:
      return 0;
  }
}

}  // namespace kel
