#include "module/flags.h"

#include <algorithm>
#include <optional>

#include "engine/match_engine.h"
#include "module/engine_setup.h"
#include "module/failure.h"

namespace kel {
namespace {

enum class Access {
  kSetAndGet,
  kSetOnly,
  kGetOnly,
  kBeamSensors,  // Set and get, but setting does nothing on a sensor without beams.
};

struct FlagField {
  int32_t flag;
  Access access;
  uint32_t* value;
};

/// A signed field takes the host's 32 bits as they are.
uint32_t* Word(int32_t& field) { return reinterpret_cast<uint32_t*>(&field); }

std::optional<FlagField> FindFlag(ModuleRecord& module, int32_t flag) {
  using enum Access;
  const FlagField fields[] = {
      {kZelFlagTrace, kSetAndGet, &module.host.traceEnabled},
      {kZelFlagProcessedImage, kSetAndGet, &module.capture.processedImage},
      {kZelFlagLastCaptureValue, kGetOnly, &module.capture.lastCaptureValue},
      {kZelFlagEnrolMode, kSetAndGet, &module.enrolment.mode},
      {kZelFlagTemplatesPerEnrolment, kSetAndGet, &module.enrolment.templatesPerEnrolment},
      {kZelFlagStopAfterGate, kSetAndGet, &module.identification.stopAfterGate},
      {kZelFlagIdentifyMatchMode, kSetAndGet, &module.identification.matchMode},
      {kZelFlagEnrolDistanceMin, kSetOnly, Word(module.distance.enrolWindow.min)},
      {kZelFlagEnrolDistanceMax, kSetOnly, Word(module.distance.enrolWindow.max)},
      {kZelFlagDistanceFarLimit, kSetOnly, Word(module.distance.farLimit)},
      {kZelFlagVerifyDistanceMin, kSetOnly, Word(module.distance.verifyWindow.min)},
      {kZelFlagVerifyDistanceMax, kSetOnly, Word(module.distance.verifyWindow.max)},
      {kZelFlagSensorKind, kSetOnly, &module.sensor.kind},
      {kZelFlagRetryPause, kSetAndGet, &module.capture.retryPause},
      {kZelFlagHostRunsChecks, kSetAndGet, &module.checks.hostRuns},
      {kZelFlagFeatureSource, kSetAndGet, &module.capture.featureSource},
      {kZelFlagCapturesPerTemplate, kSetAndGet, &module.enrolment.capturesPerTemplate},
      {kZelFlagHostCompletesCapture, kSetAndGet, &module.enrolment.hostCompletesCapture},
      {kZelFlagUseAmbientImage, kSetAndGet, &module.capture.useAmbientImage},
      {kZelFlagCompactPacking, kSetAndGet, &module.enrolment.compactPacking},
      {kZelFlagSensorOrientation, kBeamSensors, &module.sensor.orientation},
      {kZelFlagEnrolLineMapMode, kSetAndGet, &module.capture.enrolLineMapMode},
      {kZelFlagVerifyLineMapMode, kSetOnly, &module.capture.verifyLineMapMode},
      {kZelFlagIndexMode, kBeamSensors, &module.identification.indexMode},
      {kZelFlagKeepPercent, kBeamSensors, &module.identification.keepPercent},
      {kZelFlagEnrolIndexMode, kBeamSensors, &module.enrolment.indexMode},
      {kZelFlagStopAtFirstHit, kBeamSensors, &module.identification.stopAtFirstHit},
      {kZelFlagPreferredTemplateFirst, kBeamSensors, &module.identification.preferredTemplateFirst},
      {kZelFlagSkipUnusableCandidates, kBeamSensors, &module.identification.skipUnusableCandidates},
      {kZelFlagDetectorChecks, kSetAndGet, &module.capture.detectorChecks},
      {kZelFlagStabilityThreshold, kSetAndGet, &module.capture.stabilityThreshold},
      {kZelFlagNarrowVerifyWindow, kSetOnly, &module.distance.narrowVerifyWindow},
      {kZelFlagTemplateFormat, kSetOnly, &module.capture.templateFormat},
      {kZelFlagCorrectionMode, kSetOnly, &module.capture.correctionMode},
      {kZelFlagRatioCurveScale, kSetOnly, &module.checks.ratioCurveScale},
      {kZelFlagDifferenceReference, kSetOnly, Word(module.checks.diffRatio.referenceValue)},
      {kZelFlagProbeIndexMode, kBeamSensors, &module.capture.probeIndexMode},
      {kZelFlagScoreAllTemplates, kSetOnly, &module.matching.scoreAllTemplates},
      {kZelFlagSecondStage, kSetAndGet, &module.matching.secondStage},
      {kZelFlagEnrolLineMapSetting, kSetAndGet, &module.capture.enrolLineMapSetting},
      {kZelFlagVerifyLineMapSetting, kSetAndGet, &module.capture.verifyLineMapSetting},
      {kZelFlagSampleSlots, kSetOnly, &module.enrolment.sampleSlots},
      {kZelFlagCaptureChecks, kSetAndGet, &module.checks.enabled},
      {kZelFlagShadingTable, kSetOnly, &module.sensor.shadingTable},
  };
  const auto* found = std::ranges::find(fields, flag, &FlagField::flag);
  return found != std::end(fields) ? std::optional(*found) : std::nullopt;
}

uint32_t Normalise(int32_t flag, uint32_t value) {
  switch (flag) {
    case kZelFlagCompactPacking:
      return static_cast<uint8_t>(value);
    case kZelFlagEnrolLineMapMode:
    case kZelFlagVerifyLineMapMode:
      return value != 0 ? 1 : 0;
    default:
      return value;
  }
}

void ApplyProcessedImage(ModuleRecord& module, uint32_t value) {
  constexpr uint32_t kShowCorrectedImage = 2;
  constexpr int kWholeFrameCopy = 1;
  MatchEngine& engine = RequireEngine(module);
  if (value > kShowCorrectedImage) return;
  Require(module,
          engine.SetCorrectedCopyKind(value == kShowCorrectedImage ? kWholeFrameCopy : kNoCorrectedCopy),
          kZelErrorProcessing);
}

/// Sensor kinds 3 to 6 share the first reference, and 7 to 10 the second.
int32_t DifferenceReferenceOfSensor(const ModuleRecord& module) {
  constexpr uint32_t kKindsPerReference = 4;
  if (!module.sensor.HasBeams()) return 0;
  const uint32_t group = (module.sensor.kind - kFirstBeamSensorKind) / kKindsPerReference;
  const auto& references = module.checks.differenceReferences;
  return group < references.size() ? references[group] : 0;
}

/// What follows from a flag's new value, for the engine and for other fields.
void Propagate(ModuleRecord& module, int32_t flag, uint32_t value) {
  switch (flag) {
    case kZelFlagProcessedImage:
      ApplyProcessedImage(module, value);
      break;
    case kZelFlagSensorKind:
      RequireEngine(module).SetMatchMode(value);
      SelectSensorShading(module);
      break;
    case kZelFlagFeatureSource:
      if (value == kZelFeatureSourceNone) module.capture.lastFeatureCount = 0;
      break;
    case kZelFlagSensorOrientation:
      SelectSensorShading(module);
      ApplyCameraCalibration(module);
      break;
    case kZelFlagEnrolLineMapMode:
      RequireEngine(module).SetFlagPairA(value, module.capture.enrolLineMapSetting);
      module.checks.segmentLimit = module.checks.segmentLimits[value];
      break;
    case kZelFlagVerifyLineMapMode:
      RequireEngine(module).SetFlagPairB(value, module.capture.verifyLineMapSetting);
      module.checks.segmentLimit = module.checks.segmentLimits[value];
      break;
    case kZelFlagDetectorChecks:
      ApplyDetectorChecks(module);
      break;
    case kZelFlagNarrowVerifyWindow:
      module.distance.verifyWindow =
          value == 1 ? DistanceState::kNarrowVerifyWindow : DistanceState::kWideVerifyWindow;
      break;
    case kZelFlagTemplateFormat:
      Require(module, RequireEngine(module).SetFormatFlag(value), kZelErrorProcessing);
      break;
    case kZelFlagCorrectionMode:
      Require(module, RequireEngine(module).SetCorrectionMode(value), kZelErrorProcessing);
      break;
    case kZelFlagDifferenceReference:
      module.checks.diffRatio.currentValue = DifferenceReferenceOfSensor(module);
      break;
    case kZelFlagSampleSlots:
      RequireEngine(module).SetSampleSlotFeature(value != 0);
      break;
    case kZelFlagShadingTable:
      SelectSensorShading(module);
      break;
    default:
      break;
  }
}

/// An enrolment that keeps no template would drop every sample as it took it, and its usable count would
/// read as finished from the start.
void RequireTemplates(const ModuleRecord& module, uint32_t templatesPerEnrolment,
                      TraceLine line = std::source_location::current()) {
  if (templatesPerEnrolment > 0) return;
  module.host.TraceToHost("L:%05d , an enrolment keeps one template or more\n", line.Number());
  Refuse(module, kZelErrorProcessing, line);
}

}  // namespace

void SetFlag(ModuleRecord& module, int32_t flag, uint32_t value) {
  const auto field = FindFlag(module, flag);
  Require(module, field && field->access != Access::kGetOnly, kZelErrorProcessing);
  if (field->access == Access::kBeamSensors && !module.sensor.HasBeams()) return;
  // The other flags that need the engine are stored all the same; this one is not.
  if (flag == kZelFlagProcessedImage) RequireEngine(module);
  if (flag == kZelFlagTemplatesPerEnrolment) RequireTemplates(module, value);
  *field->value = Normalise(flag, value);
  Propagate(module, flag, *field->value);
}

uint32_t GetFlag(ModuleRecord& module, int32_t flag) noexcept {
  if (flag == kZelFlagChosenMatcher && module.engine) return module.engine->GetChosenMatcher();
  const auto field = FindFlag(module, flag);
  return field && field->access != Access::kSetOnly ? *field->value : ZEL_FLAG_UNKNOWN;
}

}  // namespace kel
