/*
 * Compares two images pixel by pixel through the ratio of their grey levels, in two stages. The
 * first takes the whole pair and asks whether enough ratios reach a threshold; the second runs
 * only with a mask and asks whether few ratios inside it stay at or below the threshold. Unless
 * the ratio alone is checked, each stage first derives that threshold from a curve and stores it
 * in the caller's parameters. Both stages append to one trace, and the final verdict is theirs if
 * they agree and undecided if not.
 */
#include "checks/ratio_check.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/clipping.h"
#include "base/numeric.h"

namespace kel {
namespace {

constexpr double kSpreadLimitFactor = 4;
constexpr double kOutlierDeviations = 2;

/// The pixels of the first stage: all of them.
struct WholePair {
  ImagePair images;

  template <typename Visit>
  void ForEach(Visit visit) const {
    const auto first = images.first.Pixels();
    const auto second = images.second.Pixels();
    for (size_t i = 0; i < first.size(); ++i) visit(first[i], second[i]);
  }
};

/// The pixels of the second stage: all but the last row and column, and black outside the mask.
struct MaskedPair {
  ImagePair images;
  ImageView mask;

  template <typename Visit>
  void ForEach(Visit visit) const {
    // The mask may be smaller than the images. The width quotient is rounded up to a power of two
    // so that a shift maps the coordinates: images 640 wide and a mask 160 wide give a shift of 2,
    // and column 101 reads mask column 25. The mask must not be empty, or this divides by zero.
    const auto reduction = static_cast<uint32_t>(images.first.Width() / mask.Width());
    const int shift = std::countr_zero(std::bit_ceil(reduction));
    for (int y = 0; y + 1 < images.first.Height(); ++y) {
      for (int x = 0; x + 1 < images.first.Width(); ++x) {
        if (mask.Contains(x >> shift, y >> shift) && mask(x >> shift, y >> shift) != 0) {
          visit(images.first(x, y), images.second(x, y));
        } else {
          // Black never yields a ratio. It does enter the mean grey level in FollowCurve if the
          // grey floor is 0.
          visit(0, 0);
        }
      }
    }
  }
};

/// Calls `visit(first / second)` where both pixels reach the floor.
template <typename Pixels, typename Visit>
void ForEachRatio(const Pixels& pixels, uint32_t floor, Visit visit) {
  pixels.ForEach([&](uint32_t a, uint32_t b) {
    // The test for zero matters when the floor is 0.
    if (a >= floor && b >= floor && b != 0) visit(static_cast<double>(a) / b);
  });
}

double Share(int64_t part, int64_t whole) {
  return whole == 0 ? 0 : static_cast<double>(part) / static_cast<double>(whole);
}

class RatioSums {
 public:
  void Add(double ratio) {
    ++count_;
    sum_ += ratio;
    squares_ += ratio * ratio;
  }

  RatioStatistics Statistics() const {
    if (count_ == 0) return {};
    const auto n = static_cast<double>(count_);
    const double mean = sum_ / n;
    double variance = std::max(squares_ / n - Square(mean), 0.0);
    // Turns the variance of the set into the sample estimate. Ratios 1 and 3 have mean 2 and
    // variance 1, which becomes 2; a single ratio keeps 0.
    if (count_ > 1) variance = variance * n / (n - 1);
    return {mean, std::sqrt(variance), count_};
  }

 private:
  int64_t count_ = 0;
  double sum_ = 0;
  double squares_ = 0;
};

/// Takes the ratio threshold from the curve at the first image's mean grey level, if it has one.
template <typename Pixels>
void FollowCurve(int stage, const Pixels& pixels, const RatioCurve& curve, RatioCheckParams& params,
                 CheckTrace& trace) {
  int64_t sum = 0;
  int64_t count = 0;
  pixels.ForEach([&, floor = params.greyFloor](uint32_t a, uint32_t /*b*/) {
    if (a < floor) return;
    sum += a;
    ++count;
  });
  const double grey = Share(sum, count);
  // Without a pixel at the floor or above, the threshold stays as it was. The new value outlives
  // the call, and LogRatioCheck logs it from the same parameters, so after two stages that is the
  // second one's.
  if (count > 0) params.ratioThreshold = CalcRatioThreshold(curve, grey);
  trace.Append("AAvg%d=[ %.3f ]  RTh%d=[ %.3f ]  ", stage, grey, stage, params.ratioThreshold);
}

RatioCurve Scaled(RatioCurve curve) {
  curve.upperBase *= curve.scale;
  curve.lowerOffset *= curve.scale;
  return curve;
}

// Too wide a spread overrides the stage's answer, be it a pass or a flag.
CheckVerdict StageVerdict(bool flagged, const RatioStatistics& ratios, const RatioCheckParams& params) {
  return ratios.deviation > kSpreadLimitFactor * params.spreadLimit ? CheckVerdict::kUndecided
                                                                    : FlaggedIf(flagged);
}

/// Passes when enough ratios reach the threshold, and not too many of those are far too high.
CheckVerdict CalcRatioStage1(const WholePair& pixels, const RatioCheckInput& input, RatioCheckParams& params,
                             RatioCheckResults& results) {
  // The scaled curve serves this stage alone; the second uses the curve as stored.
  if (input.checkLevel != CheckLevel::kRatioOnly) {
    FollowCurve(1, pixels, input.scaleCurve ? Scaled(params.curve) : params.curve, params, results.trace);
  }

  RatioSums sums;
  int64_t reaching = 0;
  int64_t over = 0;
  ForEachRatio(pixels, params.greyFloor, [&](double ratio) {
    sums.Add(ratio);
    reaching += ratio >= params.ratioThreshold ? 1 : 0;
    over += ratio >= params.overRatioLevel ? 1 : 0;
  });
  const RatioStatistics ratios = results.stage1.emplace(sums.Statistics());
  results.shareR = Share(reaching, ratios.count);
  results.meanRatio = ratios.mean;

  const bool enough = results.shareR >= params.minShare;
  // At kUntilFlagged a stage that already fails on its share skips the over-ratio test. The
  // over-ratio share is relative to the ratios that reach the threshold, not to all: of 1000
  // ratios, 800 reaching and 40 over give 0.8 and 0.05.
  if (input.checkLevel == CheckLevel::kEveryCheck ||
      (input.checkLevel == CheckLevel::kUntilFlagged && enough)) {
    const double share = Share(over, reaching);
    results.overRatio = OverRatio{share, share >= params.overRatioThreshold};
  }
  results.trace.Append("St1=[ %.3f %.3f %d ]  ", ratios.mean, ratios.deviation, Clip<int>(ratios.count));
  return StageVerdict(!enough || (results.overRatio && results.overRatio->flagged), ratios, params);
}

// Needs a second pass, because the mean and deviation are known only after the first. The result
// goes into the trace and has no effect on the verdict.
void TraceOutliers(const MaskedPair& pixels, uint32_t floor, const RatioStatistics& ratios,
                   CheckTrace& trace) {
  const double reach = kOutlierDeviations * ratios.deviation;
  int64_t low = 0;
  int64_t high = 0;
  ForEachRatio(pixels, floor, [&](double ratio) {
    low += ratio < ratios.mean - reach ? 1 : 0;
    high += ratio > ratios.mean + reach ? 1 : 0;
  });
  trace.Append("    |   ExInfo[f0,f1,f2]=[ %.1f%% %.1f%% %.1f%% ]", Share(low, ratios.count) * 100,
               Share(ratios.count - low - high, ratios.count) * 100, Share(high, ratios.count) * 100);
}

/// Passes when few ratios inside the mask are at or below the threshold.
CheckVerdict CalcRatioStage2(const MaskedPair& pixels, const RatioCheckInput& input, RatioCheckParams& params,
                             RatioCheckResults& results) {
  if (input.checkLevel != CheckLevel::kRatioOnly) FollowCurve(2, pixels, params.curve, params, results.trace);

  RatioSums sums;
  int64_t low = 0;
  ForEachRatio(pixels, params.greyFloor, [&](double ratio) {
    sums.Add(ratio);
    low += ratio <= params.ratioThreshold ? 1 : 0;
  });
  const RatioStatistics ratios = results.stage2.emplace(sums.Statistics());
  const double lowShare = Share(low, ratios.count);
  results.measureD = lowShare * 100;

  results.trace.Append("St2=[ %.3f %.3f %d ] ThParam=%.3f ", ratios.mean, ratios.deviation,
                       Clip<int>(ratios.count), input.secondStageThreshold);
  TraceOutliers(pixels, params.greyFloor, ratios, results.trace);
  // The limit is a percentage and the share a fraction: a limit of 5 allows a share up to 0.05.
  // Without any ratio the stage does not pass, although its share is 0.
  const bool few = ratios.count > 0 && input.secondStageThreshold / 100 >= lowShare;
  return StageVerdict(!few, ratios, params);
}

bool LevelsTooFarApart(const RatioCheckInput& input, double limit) {
  // A level of 0 or less counts as unknown and turns the comparison off.
  return input.firstLevel > 0 && input.secondLevel > 0 &&
         std::abs(input.firstLevel - input.secondLevel) >= limit;
}

/// Puts the verdicts in front of what the stages traced.
void CompleteTrace(const RatioCheckParams& params, RatioCheckResults& results) {
  // Append can only add at the end, so the stage text is copied before Clear and put back behind
  // the verdicts.
  const CheckTrace stages = results.trace;
  results.trace.Clear();
  results.trace.Append("  [ %d (R=%.2f%% )  %d (D=%.3f )]  %s", static_cast<int>(results.stage1Verdict),
                       results.shareR * 100, static_cast<int>(results.stage2Verdict), results.measureD,
                       stages.Text());
  if (results.overRatio) {
    results.trace.Append(" [ RatioOver=%.2f%% Th=%.2f%% ]", results.overRatio->share * 100,
                         params.overRatioThreshold * 100);
  }
}

}  // namespace

std::optional<CheckVerdict> CheckIntensityRatio(const RatioCheckInput& input, RatioCheckParams& params,
                                                RatioCheckResults& results) {
  // Three measurements carry over from the previous call and all else starts afresh. With no mask,
  // measureD therefore still holds the earlier value.
  results = {.shareR = results.shareR, .measureD = results.measureD, .meanRatio = results.meanRatio};
  // Leaves before any pixel is read, with the verdict that a fresh result has and both stages
  // empty.
  if (LevelsTooFarApart(input, params.levelGapLimit)) return results.verdict;

  const ImagePair& whole = input.raw.Complete() ? input.raw : input.corrected;
  if (!whole.Complete()) return std::nullopt;
  const CheckVerdict first = CalcRatioStage1({whole}, input, params, results);

  // Without a mask the first verdict stands for both, so the two agree and it becomes the final
  // one.
  CheckVerdict second = first;
  if (!input.mask.Empty()) {
    // The first stage has already run here, so its measurements are in the results while the
    // verdicts and the trace's verdict prefix are not set.
    if (!input.corrected.Complete()) return std::nullopt;
    second = CalcRatioStage2({input.corrected, input.mask}, input, params, results);
  }

  results.stage1Verdict = first;
  results.stage2Verdict = second;
  // One stage passing and the other flagging gives no decision, whichever of them flags.
  results.verdict = first == second ? first : CheckVerdict::kUndecided;
  CompleteTrace(params, results);
  return results.verdict;
}

// Unlike the start of a check, this drops shareR and measureD too and keeps the mean ratio alone.
void ResetRatioCheckResults(RatioCheckResults& results) { results = {.meanRatio = results.meanRatio}; }

}  // namespace kel
