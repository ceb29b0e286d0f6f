// Finds the thresholds for a pair of templates in the host's `ThresholdCurveTable`.
#pragma once

#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "engine/engine_records.h"
#include "module/module_record.h"

namespace kel {

/// Verification and identification have thresholds of their own.
enum class MatchPurpose { kVerify, kIdentify };

/// The values of the table for one pair of templates, for a one-stage or a two-stage probe.
struct StageThresholds {
  double levelBase = 0;    ///< The loosest level, from which security levels count.
  double threshold = 0;    ///< The level asked for.
  double secondBound = 0;  ///< Level 1, which bounds the key-point second stage.
  double scaledThreshold = 0;
  double scaledSecondBound = 0;
};

struct SelectedThresholds {
  StageThresholds oneStage;
  StageThresholds twoStage;

  const StageThresholds& For(bool twoStageProbe) const { return twoStageProbe ? twoStage : oneStage; }
};

/// Empty, after a trace or an error detail, when the table does not serve the pair, the level or the module's
/// enrolment mode. Any thread may call it, with its own engine.
std::optional<SelectedThresholds> SelectThresholdCurve(const ModuleRecord& module, MatchEngine& engine,
                                                       ByteView enrolled, TemplateKind probe,
                                                       uint32_t farLevel, MatchPurpose purpose);

/// The fixed threshold of a template's format, from before there was a table; 0 when it has none.
double SelectLegacyThreshold(ModuleRecord& module, ByteView stream);

}  // namespace kel
