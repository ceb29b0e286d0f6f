/*
 * Runs the image checks with the parameters held in the module record and writes each outcome into
 * the current history entry, so that entry should be open before a check runs. A check that yields
 * no result is turned into a refusal before anything is logged for it. CheckCapturedImage chains
 * the ratio, ring, centre score and moment checks on one capture, and the check level decides how
 * far the chain goes. The spectrum, difference and segment checks are entry points of their own.
 */
#include "module/image_checks.h"

#include <algorithm>
#include <array>
#include <new>
#include <source_location>

#include "checks/centre_score_check.h"
#include "checks/check_log.h"
#include "engine/match_engine.h"
#include "module/capture_record.h"
#include "module/failure.h"

namespace kel {
namespace {

constexpr Size kCentreScoreWindow{128, 96};

/// The check's result; none when it ran out of memory.
template <typename Check>
auto Attempt(Check check) -> decltype(check()) {
  // Running out of memory becomes the same empty result as a check that could not judge, so
  // callers have one case to handle. Other exceptions pass through. The check must return an
  // optional, or the two return types would not agree.
  try {
    return check();
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// The default for the line is evaluated at the call, so a failure is reported with the line of the
// check that failed and not with a line in this helper.
template <typename Check>
auto RequireResult(const ModuleRecord& module, Check check,
                   TraceLine line = std::source_location::current()) {
  return RequireValue(module, Attempt(check), line);
}

bool HasSingleImageSpectrum(const SensorState& sensor) {
  constexpr std::array<uint32_t, 2> kSingleImageKinds{7, 9};
  return std::ranges::count(kSingleImageKinds, sensor.kind) != 0;
}

CheckVerdict RunCentreScoreCheck(ModuleRecord& module, const ImagePair& pair) {
  const AreaRatioParams& params = module.checks.areaRatio;
  const auto result = RequireResult(
      module, [&] { return CheckCentreScore(pair.first, pair.second, kCentreScoreWindow, params); });
  LogCentreScore(result, params, module.logs.process, module.logs.CurrentEntry());
  return result.verdict;
}

// Feeds the ratio check with the raw pair, the engine's corrected crops of it and the engine's
// line image as the mask. The corrected copies are locals here, so they last until RunRatioCheck
// has returned.
CheckVerdict RunRatioCheckInPalm(ModuleRecord& module, const CaptBioDataPtrs& capture,
                                 const ImagePair& pair) {
  MatchEngine& engine = RequireEngine(module);
  const ImageView mask = RequireValue(module, engine.GetLineImage());
  const Image first = RequireValue(module, engine.MakeCorrectedCopy(pair.first, CopyKind::kCrop));
  const Image second = RequireValue(module, engine.MakeCorrectedCopy(pair.second, CopyKind::kCrop));
  return RunRatioCheck(module, capture, {.raw = pair, .corrected = {first, second}, .mask = mask});
}

}  // namespace

CheckVerdict RunRatioCheck(ModuleRecord& module, const CaptBioDataPtrs& capture, RatioCheckInput images) {
  CheckState& checks = module.checks;
  // The input was passed by value, so completing it leaves the caller's copy alone. Levels come
  // from capture values 1 and 2; value 0 is not used here.
  images.firstLevel = capture.captureValues[1];
  images.secondLevel = capture.captureValues[2];
  images.secondStageThreshold = checks.ratioSecondStageThreshold;
  images.checkLevel = checks.level;
  images.scaleCurve = checks.ratioCurveScale > 1;
  const CheckVerdict verdict =
      RequireResult(module, [&] { return CheckIntensityRatio(images, checks.ratio, checks.ratioResults); });
  LogRatioCheck(checks.ratioResults, checks.ratio, module.logs.process, module.logs.CurrentEntry());
  return verdict;
}

RingCheckResult RunRingCheck(ModuleRecord& module, ImageView palm) {
  const RingCheckParams& params = module.checks.ring;
  const auto result = RequireResult(module, [&] { return CheckRingLabels(palm, params); });
  LogRingCheck(result, params, module.logs.process, module.logs.CurrentEntry());
  return result;
}

MomentCheckResult RunMomentCheck(ModuleRecord& module, ImageView image) {
  const MomentCheckParams& params = module.checks.moment;
  const auto result = RequireResult(module, [&] { return CheckMomentRatio(image, params); });
  LogMomentCheck(result, params, module.logs.process, module.logs.CurrentEntry());
  return result;
}

SpectrumCheckResult RunSpectrumCheck(ModuleRecord& module, const ImagePair& pair) {
  // The mean ratio below comes from the results that RunRatioCheck hands to its check, so the
  // ratio check should have run on the same capture first. A hand mask that the engine cannot give
  // is no failure: the check then gets an empty view.
  const CheckState& checks = module.checks;
  const bool single = HasSingleImageSpectrum(module.sensor);
  const SpectrumCheckInput input{.first = pair.first,
                                 .second = single ? ImageView() : pair.second,
                                 .singleImage = single,
                                 .handMask = RequireEngine(module).GetHandMask().value_or(ImageView()),
                                 .quarterTurned = module.sensor.QuarterTurned(),
                                 .sensorKind = static_cast<int>(module.sensor.kind),
                                 .meanRatio = checks.ratioResults.meanRatio};
  const auto result =
      RequireResult(module, [&] { return CheckSpectrum(input, checks.spectrumMode, checks.spectrum); });
  LogSpectrumCheck(result, module.logs.process, module.logs.CurrentEntry());
  return result;
}

DiffRatioResult RunDiffRatioCheck(ModuleRecord& module, ImageView spots) {
  const double distance = module.distance.lastDistance;
  const auto result = Attempt([&] { return CheckCentreDiffRatio(spots, distance, module.checks.diffRatio); });
  // The dereference further down relies on Refuse not returning, because an empty result has no
  // value to read.
  if (!result) {
    ReportInternalFailure(module);
    Refuse(module, kZelErrorProcessing);
  }
  LogDiffRatio(*result, distance, module.logs.CurrentEntry());
  return *result;
}

void CheckCapturedImage(ModuleRecord& module, const CaptBioDataPtrs& capture) {
  const ImagePair pair{RequireEnginePlane(module, capture, kZelPlaneCheckFirst),
                       RequireEnginePlane(module, capture, kZelPlaneCheckSecond)};
  // A reference to the capture's own result word: goesOn reads it afresh each time, so what one
  // check notes decides whether the next one runs.
  uint16_t& result = *capture.result;
  result = static_cast<uint16_t>(RunRatioCheckInPalm(module, capture, pair));

  const CheckLevel level = module.checks.level;
  const auto goesOn = [&] {
    return level == CheckLevel::kEveryCheck || (level == CheckLevel::kUntilFlagged && result == 0);
  };
  // A pass leaves the word as it is. When every check runs, a ring check that flags the capture
  // followed by a moment check that passes still leaves the ring verdict standing.
  const auto note = [&](CheckVerdict verdict) {
    if (verdict != CheckVerdict::kPass) result = static_cast<uint16_t>(verdict);
  };
  // At the ratio-only level neither condition of goesOn holds, so the palm plane is not even asked
  // for.
  if (!goesOn()) return;
  const ImageView palm = RequirePlane(module, capture, kZelPlanePalm);
  note(RunRingCheck(module, palm).verdict);
  if (goesOn()) note(RunCentreScoreCheck(module, pair));
  if (goesOn()) note(RunMomentCheck(module, palm).verdict);
}

bool PassesSegmentCheck(ModuleRecord& module, ByteView stream, const CaptBioDataPtrs& capture,
                        const BIRView& record) {
  const int count = RequireValue(module, RequireEngine(module).GetRecordFeatureCount(stream));
  // A count within the limit resets neither the result word nor the header value, so a flag set
  // earlier survives this check.
  if (module.logs.RecordSegmentCount(count, module.checks.segmentLimit)) {
    *capture.result = kZelCheckResultFlagged;
    record.SetHeaderValue(kZelCheckResultFlagged);
  }
  return record.HeaderValue() == 0;
}

}  // namespace kel
