/*
 * Copies the results of the image checks into the narrow fields of the process log and the history
 * entry. Numbers are clipped, wrapped to their low bits, truncated or, for two percentages,
 * replaced by 0 when too large. The checks share the entry's flag byte and leave each other's bits
 * alone, except that the centre score and the difference ratio use the same bit. The difference
 * ratio also writes fields that the ratio check fills, so for these the later call wins.
 */
#include "checks/check_log.h"

#include <limits>

#include "base/clipping.h"
#include "base/numeric.h"

namespace kel {
namespace {

/// The low bits of the integer part.
template <typename T>
T Wrapped(double value) {
  // The value becomes an integer before it is narrowed, because casting a double straight to a
  // type that cannot hold it is undefined. As uint8_t, 300.7 gives 44.
  return static_cast<T>(Truncate(value));
}

// A percentage above 255 is logged as 0, neither clipped nor wrapped: a share of 2.5 gives 250, a
// share of 3 gives 0.
uint8_t PercentOrZero(double share) {
  const int percent = Truncate(share * 100);
  return percent > std::numeric_limits<uint8_t>::max() ? 0 : static_cast<uint8_t>(percent);
}

// Only kFlagged sets the bit; kUndecided clears it just as kPass does.
void SetVerdictFlag(HistoryEntry& entry, uint8_t bit, CheckVerdict verdict) {
  SetCheckFlag(entry, bit, verdict == CheckVerdict::kFlagged);
}

void LogStage(const RatioStatistics& ratios, float& mean, float& deviation, uint16_t& pixels) {
  mean = ClampToFloat(ratios.mean);
  deviation = ClampToFloat(ratios.deviation);
  pixels = Clip<uint16_t>(ratios.count);
}

}  // namespace

void SetCheckFlag(HistoryEntry& entry, uint8_t bit, bool flagged) {
  entry.checkFlags = static_cast<uint8_t>(flagged ? entry.checkFlags | bit : entry.checkFlags & ~bit);
}

void LogRingCheck(const RingCheckResult& result, const RingCheckParams& params, ProcessLog& log,
                  HistoryEntry& entry) {
  log.ringMinDirections = Clip<uint8_t>(params.minOccupiedDirections);
  log.ringValidLabels = Clip<int8_t>(result.validLabels);
  log.ringCircles = Clip<int8_t>(result.circles);
  log.ringDirections = Clip<int8_t>(result.occupiedDirections);
  SetVerdictFlag(entry, kZelCheckRing, result.verdict);
}

void LogCentreScore(const CentreScoreResult& result, const AreaRatioParams& params, ProcessLog& log,
                    HistoryEntry& entry) {
  log.centreScoreThreshold = Wrapped<uint8_t>(params.scoreThreshold);
  log.centreScoreResult = Clip<int8_t>(result.resultCode);
  // Two decimals are kept, so 12.5 is logged as 1250. The 9999 of a failed score wraps from 999900
  // to 16860; the result code of −1 tells it from a real score.
  log.centreScore = Wrapped<uint16_t>(result.score * 100);
  SetVerdictFlag(entry, kZelCheckCentre, result.verdict);
}

void LogMomentCheck(const MomentCheckResult& result, const MomentCheckParams& params, ProcessLog& log,
                    HistoryEntry& entry) {
  log.momentThreshold = Wrapped<uint16_t>(params.ratioThreshold * 1000);
  log.momentRatio = ClampToFloat(result.ratio);
  SetVerdictFlag(entry, kZelCheckMoment, result.verdict);
}

void LogSpectrumCheck(const SpectrumCheckResult& result, ProcessLog& log, HistoryEntry& entry) {
  log.spectrumZeroPower = Wrapped<uint16_t>(result.bands.zeroPower * 100);
  log.spectrumFirstBand = Wrapped<uint16_t>(result.bands.first * 100);
  log.spectrumSecondBand = Wrapped<uint16_t>(result.bands.second * 100);
  log.spectrumPatchSum = result.patchSum;
  log.reserved80 = 0;
  log.spectrumColumn = static_cast<uint16_t>(result.column);
  log.spectrumZeroPixels = result.zeroPixels;
  SetVerdictFlag(entry, kZelCheckSpectrum, result.verdict);
}

void LogDiffRatio(const DiffRatioResult& result, double distance, HistoryEntry& entry) {
  // This check borrows three fields of the intensity-ratio check.
  entry.ratioMeasure = ClampToFloat(distance);
  entry.stage2Mean = ClampToFloat(result.ratio);
  entry.stage2Deviation = ClampToFloat(result.threshold);
  SetVerdictFlag(entry, kZelCheckCentre, result.verdict);
}

void LogRatioCheck(const RatioCheckResults& results, const RatioCheckParams& params, ProcessLog& log,
                   HistoryEntry& entry) {
  entry.stage1Verdict = static_cast<int8_t>(results.stage1Verdict);
  entry.stage2Verdict = static_cast<int8_t>(results.stage2Verdict);
  // Without a first stage there is nothing measured to log, so the verdicts are written and all
  // other fields and the flag bit keep what they held.
  if (!results.stage1) return;

  LogStage(*results.stage1, entry.stage1Mean, entry.stage1Deviation, entry.stage1Pixels);
  if (results.stage2) LogStage(*results.stage2, entry.stage2Mean, entry.stage2Deviation, entry.stage2Pixels);
  // Hundredths of a percent: a share of 0.5 gives 5000, and the largest share, 1, gives 10000,
  // which fits int16_t.
  entry.ratioShare = Truncate<int16_t>(results.shareR * 10000);
  entry.ratioMeasure = ClampToFloat(results.measureD);
  log.ratioModeCoefC = ClampToFloat(params.modeCoefC);
  log.ratioModeCoefD = ClampToFloat(params.modeCoefD);
  log.ratioThreshold = Truncate<uint8_t>(params.ratioThreshold * 100);
  log.ratioMinShare = Truncate<uint8_t>(params.minShare * 100);
  log.ratioSecondStageThreshold = Truncate<uint8_t>(params.thParam);
  // The over-ratio share is not measured at every check level; without it the flag bit stays as it
  // was rather than being cleared.
  if (!results.overRatio) return;

  log.overRatioLevel = PercentOrZero(params.overRatioLevel);
  log.overRatioThreshold = PercentOrZero(params.overRatioThreshold);
  log.overRatioShare = Wrapped<uint16_t>(results.overRatio->share * 100);
  SetCheckFlag(entry, kZelCheckOverRatio, results.overRatio->flagged);
}

}  // namespace kel
