/*
 * Checks the host's settings and stores them for the next capture. A setter that refuses does so
 * before it changes anything, with `SetSensorGeometry` as the exception. What was computed under
 * an old value is thrown away where needed: the capture context for values it is built from, the
 * extraction result for output options, both for camera, sensor and blob settings. The context is
 * built again on demand by `EnsureCaptureContext`.
 */
#include <cstdint>

#include "engine/match_engine.h"
#include "geometry/detector/built_in_models.h"
#include "imaging/grey_levels.h"

namespace kel {
namespace {

constexpr double kMaxHistoryTolerance = 0.5;
constexpr uint32_t kLastDistanceMethod = 2;

// Mode 0 selects the direction field and every other number half scale, so mode 7 with setting 3
// gives half scale with setting 3. Nothing is refused.
LineMapChoice ChooseLineMap(uint32_t mode, uint32_t setting) {
  return {.mode = mode == 0 ? LineMapMode::kDirectionField : LineMapMode::kHalfScale,
          .setting = static_cast<int>(setting)};
}

}  // namespace

Status MatchEngine::SetExposureModel(const ExposureModel& model) {
  // Written as a negated condition so that NaN, for which each comparison is false, is refused as
  // well.
  if (!(model.referenceLevel > 0 && model.slope >= 0)) return Refuse(Operation::kSetExposureModel);
  DiscardCaptureContext();
  captureParams_.exposureModel = model;
  return kOk;
}

// Keeps the capture context, so the frame history gathered so far stays in use under the new
// thresholds.
Status MatchEngine::SetForegroundParams(uint32_t threshold, double historyTolerance,
                                        uint32_t differenceThreshold) {
  if (threshold > kMaxGrey || !(historyTolerance >= 0 && historyTolerance <= kMaxHistoryTolerance)) {
    return Refuse(Operation::kSetForegroundParams);
  }
  captureParams_.foregroundThreshold = static_cast<int>(threshold);
  captureParams_.historyTolerance = historyTolerance;
  // A value above `kMaxGrey` is no error here: it leaves the earlier difference threshold in place
  // while the other two are changed.
  if (differenceThreshold <= kMaxGrey) {
    captureParams_.differenceThreshold = static_cast<int>(differenceThreshold);
  }
  return kOk;
}

void MatchEngine::SetStabilityThreshold(int threshold) {
  DiscardCaptureContext();
  captureParams_.stabilityThreshold = threshold;
}

Status MatchEngine::SetCorrectionMode(uint32_t mode) {
  const auto known = ToCorrectionMode(mode);
  if (!known) return Refuse(Operation::kSetCorrectionMode);
  ApplyCorrectionMode(*known);
  return kOk;
}

// Also used by `SetHostCaptureData`. Discarding an existing context clears the host flags, so host
// data has to be set after the mode.
void MatchEngine::ApplyCorrectionMode(CorrectionMode mode) {
  DiscardCaptureContext();
  captureParams_.correctionMode = mode;
}

Status MatchEngine::SetCameraIntrinsics(const CameraIntrinsics& intrinsics) {
  if (!intrinsics.HasFrameSize()) return Refuse(Operation::kSetCameraIntrinsics);
  DiscardCaptureRecords();
  captureParams_.cameraIntrinsics = intrinsics;
  return kOk;
}

void MatchEngine::ClearCameraIntrinsics() {
  DiscardCaptureRecords();
  captureParams_.cameraIntrinsics.reset();
}

// The old geometry goes first, so a failed load leaves none at all. The new one is stored once
// both tables have loaded, never half of it.
Status MatchEngine::SetSensorGeometry(std::span<const double> camera, std::span<const double> beams) {
  ClearSensorGeometry();
  // The geometry's own number is reserved for running out of memory, which it cannot do.
  return reporter_.Run(Operation::kSetCameraIntrinsics, [&](ErrorRecord& error) -> Status {
    const auto model = LoadCameraModel(camera, error);
    if (!model) return kFailed;
    const auto table = LoadBeamTable(beams, error);
    if (!table) return kFailed;
    captureParams_.sensorGeometry = SensorGeometry{*model, *table};
    return kOk;
  });
}

void MatchEngine::ClearSensorGeometry() {
  DiscardCaptureRecords();
  captureParams_.sensorGeometry.reset();
}

Status MatchEngine::SetExtractScale(double scale, uint32_t selector) {
  if (!(scale > 0) || selector > static_cast<uint32_t>(PageKindSelector::kChainCodeExactOutline)) {
    return Refuse(Operation::kSetExtractScale);
  }
  extractParams_.extractionScale = scale;
  extractParams_.pageKindSelector = static_cast<PageKindSelector>(selector);
  // The crop margin of the capture follows from the extraction scale and has to change with it.
  captureParams_.cropMargin = CalcBoxMargin(scale);
  return kOk;
}

Status MatchEngine::SetCorrectedCopyKind(int kind) {
  if (kind < kNoCorrectedCopy || kind > static_cast<int>(CopyKind::kWholeFullResolution)) {
    return Refuse(Operation::kSetCorrectedCopyKind);
  }
  // Otherwise `GetCorrectedCopy` could hand out a copy made under the earlier kind.
  DiscardExtractResult();
  extractParams_.correctedCopyKind = kind;
  return kOk;
}

Status MatchEngine::SetLineImageOption(int option) {
  // The two options are flags that may be combined, so the upper bound is both of them together.
  if (option < kNoLineImage || option > (kLineImageBeforeThinning | kLineImageGreyLevels)) {
    return Refuse(Operation::kSetLineImageOption);
  }
  DiscardExtractResult();
  extractParams_.lineImageOption = option;
  return kOk;
}

// All three arguments are judged before anything is discarded; an unknown model index refuses the
// two switches too.
Status MatchEngine::SetBlobChecks(uint32_t blobCheck, uint32_t regionCheck, uint32_t modelIndex) {
  const auto model = GetDetectorModel(modelIndex);
  if (blobCheck > 1 || regionCheck > 1 || !model) return Refuse(Operation::kSetBlobChecks);
  DiscardCaptureRecords();
  extractParams_.blobCheckSwitch = blobCheck == 1;
  extractParams_.regionCheckSwitch = regionCheck == 1;
  extractParams_.detectorModel = *model;
  return kOk;
}

void MatchEngine::SetSegmentCountLimits(SegmentCountLimits directionField, SegmentCountLimits halfScale) {
  extractParams_.directionFieldLimits = directionField;
  extractParams_.halfScaleLimits = halfScale;
}

// Pair A holds for enrolment, pair B below for verification.
void MatchEngine::SetFlagPairA(uint32_t mode, uint32_t setting) {
  extractParams_.enrolmentLineMap = ChooseLineMap(mode, setting);
}

void MatchEngine::SetFlagPairB(uint32_t mode, uint32_t setting) {
  extractParams_.verificationLineMap = ChooseLineMap(mode, setting);
}

Status MatchEngine::SetAmbientNormalisation(uint32_t on) {
  if (on > 1) return Refuse(Operation::kSetAmbientNormalisation);
  ambientNormalisation_ = on == 1;
  return kOk;
}

Status MatchEngine::SetHandPoseMode(uint32_t mode) {
  if (mode > static_cast<uint32_t>(HandPoseMode::kOptional)) return Refuse(Operation::kSetHandPoseMode);
  handPoseMode_ = static_cast<HandPoseMode>(mode);
  return kOk;
}

void MatchEngine::SetShadingProfiles(const ProfileGains* columns, const ProfileGains* rows,
                                     uint32_t bypassSwitch) {
  // Dropped on every call, even if the profiles stay the same.
  shadingGains_.reset();
  // Both profiles are needed: if either pointer is null, both go back to their defaults.
  if (columns != nullptr && rows != nullptr) {
    shadingProfile_.columns.gains = *columns;
    shadingProfile_.rows.gains = *rows;
  } else {
    shadingProfile_ = {};
  }
  // Has to come last, because resetting the whole profile above would overwrite it.
  shadingProfile_.bypassSwitch = bypassSwitch;
}

Status MatchEngine::SetSpotParams(uint32_t threshold, int tolerance) {
  if (threshold > kMaxGrey || tolerance < 0) return Refuse(Operation::kSetSpotParams);
  spotThreshold_ = static_cast<int>(threshold);
  spotTolerance_ = tolerance;
  return kOk;
}

Status MatchEngine::SetDistanceMethod(uint32_t method) {
  // Accepts 0 to 2.
  if (method > kLastDistanceMethod) return Refuse(Operation::kSetDistanceMethod);
  distanceMethod_ = method;
  return kOk;
}

}  // namespace kel
