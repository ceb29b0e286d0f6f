/*
 * Lets the host run the image checks one command at a time or, through RunAllCaptureChecks, as a
 * chain. PrepareCaptureCheck has to come before the ratio and quality checks, because it sets the
 * image size at which they read the planes and blanks the first image outside the window. A
 * verdict goes both to the caller's result and into the capture itself, where a later command can
 * find it. Apart from CheckImageDifference, the commands do no checking unless the module's check
 * settings leave it to the host.
 */
#include "module/check_commands.h"

#include <array>
#include <optional>
#include <source_location>
#include <utility>

#include "base/numeric.h"
#include "engine/match_engine.h"
#include "module/capture_record.h"
#include "module/failure.h"
#include "module/image_checks.h"

namespace kel {
namespace {

// The log holds scores as whole hundredths, cut off and not rounded: 0.756 is logged as 75.
constexpr double kMaskScoreLogScale = 100;

/// The capture of a command that needs its image pair. Without one there is none, and the result says so.
std::optional<CaptBioDataPtrs> OpenCaptureWithPair(const ModuleRecord& module, const BIRHandle* handle,
                                                   int32_t& result) {
  const CaptBioDataPtrs capture = OpenCapture(module, handle);
  if (HasPlane(capture, kZelPlaneCheckFirst) && HasPlane(capture, kZelPlaneCheckSecond)) return capture;
  result = kZelCheckResultNoImage;
  return std::nullopt;
}

// The size is the one PrepareCaptureCheck stored, not the one this capture states. A plane shorter
// than that is refused.
ImageView PreparedPlane(const ModuleRecord& module, const CaptBioDataPtrs& capture, size_t plane) {
  return RequirePlane(module, capture, plane, module.checks.imageSize);
}

ImagePair PreparedPair(const ModuleRecord& module, const CaptBioDataPtrs& capture) {
  return {PreparedPlane(module, capture, kZelPlaneCheckFirst),
          PreparedPlane(module, capture, kZelPlaneCheckSecond)};
}

bool HostRunsChain(const CheckState& checks) { return checks.RunByHost() && checks.chainMode != 0; }

// Overwrites the result that the capture arrived with, so whatever depends on the old value must
// read it first, as PrepareCaptureCheck does for the slope switch.
void Answer(CheckVerdict verdict, const CaptBioDataPtrs& capture, int32_t& result) {
  *capture.result = static_cast<uint16_t>(verdict);
  result = static_cast<int32_t>(verdict);
}

/// The number that a trace text of the caller begins with.
int Here(TraceLine line = std::source_location::current()) { return line.Number(); }

// Works in place on the capture's pixels. An image that does not exceed the window in both
// directions is left whole.
void MaskOutsideCentreWindow(MutableImageView image, Size window, bool quarterTurned) {
  if (image.Width() <= window.width || image.Height() <= window.height) return;
  if (quarterTurned) std::swap(window.width, window.height);
  // With an image 640 wide and a window 400 wide, left is 120, so column 120 of the image is
  // column 0 of the window.
  const int left = (image.Width() - window.width) / 2;
  const int top = (image.Height() - window.height) / 2;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      if (!window.Contains(x - left, y - top)) image(x, y) = 0;
    }
  }
}

// Finds the template the last rating worked from, wherever the engine holds it. For template
// records, the first one stands for them.
ByteView LastTemplate(ModuleRecord& module, MatchEngine& engine) {
  switch (module.capture.featureSource) {
    case kZelFeatureSourceCapture:
      return RequireValue(module, engine.GetCaptureTemplate());
    case kZelFeatureSourceCandidate:
      return RequireValue(module, engine.GetFirstCandidate());
    case kZelFeatureSourceTemplate:
      return RequireValue(module, engine.GetTemplateRecords()).front().templateBytes;
    default:
      // Refuse does not return, so this branch needs no value.
      Refuse(module, kZelErrorProcessing);
  }
}

int CountCaptureFeatures(ModuleRecord& module) {
  const RatingState& last = module.capture;
  // Zero counts as "not known" here, so such a capture is counted again from its template, as are
  // the other sources.
  if (last.featureSource == kZelFeatureSourceCapture && last.lastFeatureCount != 0) {
    return last.lastFeatureCount;
  }
  MatchEngine& engine = RequireEngine(module);
  return RequireValue(module, engine.GetRecordFeatureCount(LastTemplate(module, engine)));
}

// The default argument is evaluated at the call, so the traced number is that of the judge that
// called. Returning the verdict lets a judge trace and return in one statement.
CheckVerdict Traced(const ModuleRecord& module, CheckVerdict verdict, const CheckTrace& trace,
                    TraceLine line = std::source_location::current()) {
  module.host.TraceToHost("L:%05d , %d %s\n", line.Number(), static_cast<int>(verdict), trace.Text());
  return verdict;
}

/// An undecided spectrum passes.
CheckVerdict JudgeSpectrum(ModuleRecord& module, const CaptBioDataPtrs& capture) {
  const auto result = RunSpectrumCheck(module, PreparedPair(module, capture));
  return Traced(module, FlaggedIf(result.verdict == CheckVerdict::kFlagged), result.trace);
}

CheckVerdict JudgeRing(ModuleRecord& module, const CaptBioDataPtrs& capture) {
  const auto result = RunRingCheck(module, PreparedPlane(module, capture, kZelPlanePalm));
  return Traced(module, result.verdict, result.trace);
}

/// Where ambient light is taken out, the engine's mask shows the hand better than the raw image does.
CheckVerdict JudgeMoments(ModuleRecord& module, const CaptBioDataPtrs& capture) {
  const bool byMask = module.capture.useAmbientImage != 0 && module.sensor.HasBeams();
  const ImageView image = byMask ? RequireValue(module, RequireEngine(module).GetMaskImage())
                                 : PreparedPlane(module, capture, kZelPlanePalm);
  const auto result = RunMomentCheck(module, image);
  return Traced(module, result.verdict, result.trace);
}

// The capture goes unused, but the parameter keeps the signature equal to the other judges', as
// the array of checks requires.
CheckVerdict JudgeSegmentCount(ModuleRecord& module, const CaptBioDataPtrs& /*capture*/) {
  const int count = CountCaptureFeatures(module);
  const uint32_t limit = module.checks.segmentLimit;
  // This call both logs the count and decides whether it breaks the limit.
  const bool flagged = module.logs.RecordSegmentCount(count, limit);
  module.host.TraceToHost("L:%05d , %d [ %d %d ] \n", Here(), flagged, count, static_cast<int32_t>(limit));
  return FlaggedIf(flagged);
}

CheckVerdict JudgeMaskRegion(ModuleRecord& module, const CaptBioDataPtrs& /*capture*/) {
  const double score = RequireValue(module, RequireEngine(module).MeasureMaskRegion()).score;
  const double threshold = module.checks.maskScoreThreshold;
  // A score equal to the threshold is already flagged.
  const bool flagged = score >= threshold;
  module.host.TraceToHost("L:%05d , %d [ %.3f %.3f ] \n", Here(), flagged, score, threshold);
  module.logs.process.maskScoreThreshold = Truncate<uint16_t>(threshold * kMaskScoreLogScale);
  module.logs.process.maskScore = Truncate<uint16_t>(score * kMaskScoreLogScale);
  module.logs.SetCheckFlag(kZelCheckMaskScore, flagged);
  return FlaggedIf(flagged);
}

// The order matters: unless the level asks for every check, the first one that does not pass keeps
// those after it from running.
constexpr std::array kQualityChecks{JudgeSpectrum, JudgeRing, JudgeMoments, JudgeSegmentCount,
                                    JudgeMaskRegion};

}  // namespace

void CheckRecordCapture(ModuleRecord& module, const BIRHandle* handle, int32_t& result) {
  result = kZelCheckResultPassed;
  // Returns before the handle is looked at, so even a null one passes when the host does not run
  // the checks.
  if (!module.checks.RunByHost()) return;
  const CaptBioDataPtrs capture = OpenCapture(module, handle);
  CheckCapturedImage(module, capture);
  // The check leaves its verdict in the capture as 16 unsigned bits. The cast brings back the
  // sign: 65535 reads as -1.
  result = static_cast<int16_t>(*capture.result);
}

void PrepareCaptureCheck(ModuleRecord& module, const BIRHandle* handle, int32_t& result) {
  // Called only for its refusal when there is no engine.
  RequireEngine(module);
  result = kZelCheckResultPassed;
  CheckState& checks = module.checks;
  if (!checks.RunByHost()) return;
  const auto capture = OpenCaptureWithPair(module, handle, result);
  if (!capture) return;

  const MutableImageView first = RequirePlane(module, *capture, kZelPlaneCheckFirst);
  // Later checks read their planes at this size, so it must be set again for a capture of another
  // size.
  checks.imageSize = first.GetSize();
  if (first.Empty()) {
    result = kZelCheckResultNoImage;
    return;
  }
  HistoryEntry& entry = module.logs.CurrentEntry();
  entry.captureValues[1] = Clip<uint8_t>(capture->captureValues[1]);
  entry.captureValues[2] = Clip<uint8_t>(capture->captureValues[2]);
  // This writes into the host's record, not into a copy.
  capture->sensorWords[0] = checks.distanceMode;
  MaskOutsideCentreWindow(first, checks.window, module.sensor.QuarterTurned());
  // Reads the result the capture came with. The ratio check replaces that value with its own
  // verdict, so this has to happen during preparation.
  checks.ratio.curve.slopeSwitch = *capture->result != 0;
}

void CheckBIRIntensityRatio(ModuleRecord& module, const BIRHandle* handle, int32_t& result) {
  RequireEngine(module);
  result = kZelCheckResultPassed;
  CheckState& checks = module.checks;
  if (!checks.RunByHost()) return;
  const auto capture = OpenCaptureWithPair(module, handle, result);
  if (!capture) return;

  // Without a chain mode, the ratio is the only check asked for.
  checks.level = checks.chainMode != 0 ? checks.ChainLevel() : CheckLevel::kRatioOnly;
  module.host.TraceLineNumber();
  Answer(RunRatioCheck(module, *capture, {.raw = PreparedPair(module, *capture)}), *capture, result);
  module.host.TraceToHost("L:%05d , %d %s \n", Here(), result, checks.ratioResults.trace.Text());
}

void CheckBIRHasImagePair(ModuleRecord& module, const BIRHandle* handle, int32_t& result) {
  RequireEngine(module);
  // Does not reset the result: it stays as the caller passed it unless the pair is missing.
  // RunAllCaptureChecks relies on this to keep a flag from the ratio check.
  if (HostRunsChain(module.checks)) OpenCaptureWithPair(module, handle, result);
}

void CheckCaptureQuality(ModuleRecord& module, const BIRHandle* handle, int32_t& result) {
  RequireEngine(module);
  result = kZelCheckResultPassed;
  if (!HostRunsChain(module.checks)) return;
  const auto capture = OpenCaptureWithPair(module, handle, result);
  if (!capture) return;

  for (const auto judge : kQualityChecks) {
    module.host.TraceLineNumber();
    const CheckVerdict verdict = judge(module, *capture);
    // The first check replaces the capture's old result, and a later pass never withdraws a flag.
    if (verdict != CheckVerdict::kPass || result == kZelCheckResultPassed) Answer(verdict, *capture, result);
    // When every check is to run, the loop goes on after a flag, and a later verdict other than a
    // pass replaces the earlier one. The result is then the last such verdict.
    if (verdict != CheckVerdict::kPass && module.checks.ChainLevel() != CheckLevel::kEveryCheck) return;
  }
}

// Steps are chosen by the result the previous one left. The ratio check resets the result to
// passed, so it may run only after a preparation that passed; a flag from it skips the quality
// checks.
void RunAllCaptureChecks(ModuleRecord& module, const BIRHandle* handle, int32_t& result) {
  PrepareCaptureCheck(module, handle, result);
  if (result == kZelCheckResultPassed) CheckBIRIntensityRatio(module, handle, result);
  if (result > kZelCheckResultPassed) CheckBIRHasImagePair(module, handle, result);
  if (result == kZelCheckResultPassed) CheckCaptureQuality(module, handle, result);
}

void CheckImageDifference(ModuleRecord& module, const BIRHandle* handle, int32_t& result) {
  result = kZelCheckResultPassed;
  const CaptBioDataPtrs capture = OpenCapture(module, handle);
  // Only the size decides here. A plane with a size but no pointer is refused below instead of
  // being reported as no image.
  if (capture.planeSizes[kZelPlaneDistance] == 0) {
    result = kZelCheckResultNoImage;
    return;
  }
  module.host.TraceLineNumber();
  const auto measured = RunDiffRatioCheck(module, RequirePlane(module, capture, kZelPlaneDistance));
  Answer(measured.verdict, capture, result);
  module.host.TraceToHost("L:%05d , %d [ Dist=%.3f DifRatio=%.3f Th=%.3f ] \n", Here(), result,
                          module.distance.lastDistance, measured.ratio, measured.threshold);
}

}  // namespace kel
