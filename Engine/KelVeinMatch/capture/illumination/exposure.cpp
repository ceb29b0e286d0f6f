#include "capture/illumination/exposure.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <numeric>

#include "base/numeric.h"
#include "imaging/histogram.h"

namespace kel {
namespace {

constexpr SourceFile kFile{61};
constexpr uint16_t kLineBadArgument = 181;

constexpr int kMinSide = 2;
constexpr int kCentreWindowSide = 120;

/// Saturated pixels are assumed to overshoot by at most this many target ranges.
constexpr int kMaxOvershoot = 3;

/// When judging by the centre window, a fall steeper than the first value is cut to the second.
constexpr int kSteepFall = 33;
constexpr int kCautiousFall = 11;

/// At the maximum level, a centre with this share of pixels this bright lowers the level by a fixed drop.
constexpr int kGlareGrey = 220;
constexpr double kGlareShare = 0.02;
constexpr int kGlareDrop = 12;

/// Entry k is the share of the sampled pixels that are at least k.
using GreyShares = std::array<double, kGreyLevels>;

Box CentreWindow(Size size) {
  const int width = std::min(size.width, kCentreWindowSide);
  const int height = std::min(size.height, kCentreWindowSide);
  return {(size.width - width) / 2, (size.height - height) / 2, width, height};
}

GreyShares BuildCumulativeHistogram(ImageView image, const Box& window) {
  Histogram counts = CalcRectHistogram(image, window);
  CalcUpperCumulative(counts);
  const double total = counts[0];
  GreyShares shares;
  std::ranges::transform(counts, shares.begin(), [total](uint32_t count) { return count / total; });
  return shares;
}

bool IsCentreSaturated(const GreyShares& centre) { return centre[kGlareGrey] >= kGlareShare; }

/// The largest grey level that `share` of the pixels reach.
int FindLevelForShare(double share, const GreyShares& shares) {
  const auto beyond = std::ranges::partition_point(shares, [share](double s) { return s >= share; });
  return std::max(static_cast<int>(beyond - shares.begin()) - 1, 0);
}

/// How bright the brightest pixels would be without clipping, if the saturated ones are spread as densely as
/// those within the target range.
double EstimateSaturationLevel(const GreyShares& shares, const ExposureParams& params) {
  const double saturated = shares[params.targetHigh];
  const double inRange = shares[params.targetLow] - saturated;
  const int range = params.targetHigh - params.targetLow;
  if (inRange > 0 && saturated < kMaxOvershoot * inRange) {
    return params.targetHigh + range * saturated / inRange;
  }
  return params.targetHigh + kMaxOvershoot * range;
}

/// The levels at which the median is bright enough and the brightest share is not too bright.
struct LevelBounds {
  int unclampedLower = 0;
  int lower = 0;  ///< At least the minimum level.
  int upper = 0;  ///< At most the maximum level.

  bool Empty() const { return upper < lower; }
  bool Contains(int level) const { return lower <= level && level <= upper; }

  /// Two thirds of the way up.
  int Preferred() const { return (lower + 2 * upper + 2) / 3; }
};

/// Predicts from one capture how other levels would look, with brightness proportional to level + offset.
class BrightnessModel {
 public:
  BrightnessModel(const GreyShares& shares, int level, const ExposureParams& params)
      : shares_(shares),
        params_(params),
        drive_(static_cast<double>(level) + params.levelOffset),
        saturationLevel_(EstimateSaturationLevel(shares, params)) {}

  LevelBounds CalcLevelBounds() const {
    int lower = params_.maxLevel;
    if (const double median = GreyOfShare(params_.medianShare); median > 0) {
      const double exact = LevelThatMaps(median, params_.targetLow);
      lower = Truncate(exact == std::trunc(exact) ? exact : exact + 1);
    }
    int upper = params_.maxLevel;
    if (const double bright = GreyOfShare(params_.brightShare); bright > 0) {
      upper = Truncate(LevelThatMaps(bright, params_.targetHigh));
    }
    return {lower, std::max(lower, params_.minLevel), std::min(upper, params_.maxLevel)};
  }

  /// The level that puts the mean in the middle of the target range.
  int LevelForTargetMean() const {
    const double mean = EstimateMeanBrightness();
    if (mean <= 0) return params_.maxLevel;
    const double target = (params_.targetLow + params_.targetHigh) / 2.0;
    return std::clamp(Truncate(target / mean * drive_ - params_.levelOffset + 0.5), params_.minLevel,
                      params_.maxLevel);
  }

 private:
  /// The grey level that `share` of the pixels reach, extrapolated where they are saturated.
  double GreyOfShare(double share) const {
    const double saturated = shares_[params_.targetHigh];
    if (share >= saturated) return FindLevelForShare(share, shares_);
    return params_.targetHigh + (saturationLevel_ - params_.targetHigh) * (saturated - share) / saturated;
  }

  double LevelThatMaps(double grey, int target) const { return drive_ * target / grey - params_.levelOffset; }

  /// Saturated pixels count at the middle of their estimated range.
  double EstimateMeanBrightness() const {
    const int high = params_.targetHigh;
    const double saturated = shares_[high];
    const double clipped = std::accumulate(shares_.begin() + 1, shares_.begin() + high, 0.0);
    return clipped - (high - 1) * saturated + (high + saturationLevel_) / 2 * saturated;
  }

  const GreyShares& shares_;
  const ExposureParams& params_;
  double drive_;
  double saturationLevel_;
};

struct LevelChange {
  ExposureDirection direction = ExposureDirection::kKept;
  int target = 0;
};

bool InRange(int level, const ExposureParams& params) {
  return level >= params.minLevel && level <= params.maxLevel;
}

/// Counts this capture as a try and returns the smallest move that it may make.
int CountTry(const ExposureParams& params, ExposureState& state) {
  if (state.tryCount <= params.tries) ++state.tryCount;
  return params.step * std::min(state.tryCount, params.tries);
}

int RaiseExposureLevel(int level, int minMove, int ideal, const LevelBounds& bounds,
                       const ExposureParams& params) {
  const int least = level + minMove;
  if (ideal >= least && bounds.Contains(ideal)) return ideal;
  if (bounds.Empty()) return std::max(bounds.unclampedLower + params.step, params.minLevel);
  return least <= bounds.upper ? std::max(least, bounds.Preferred()) : least;
}

/// Empty when no lowering is worth making.
std::optional<int> LowerExposureLevel(int level, int minMove, int ideal, const LevelBounds& bounds,
                                      const ExposureParams& params) {
  const int most = level - minMove;
  if (ideal <= most && bounds.Contains(ideal)) return ideal;
  if (bounds.Empty()) {
    const int target = std::max(bounds.unclampedLower + params.step, params.minLevel);
    if (target <= most) return target;
  } else if (bounds.lower <= most) {
    return std::min(most, bounds.Preferred());
  }
  return std::nullopt;
}

/// Empty when the brightness gives no reason to change the level.
std::optional<LevelChange> ProposeLevelChange(const BrightnessModel& model, int level, int minMove,
                                              bool mayLower, const ExposureParams& params) {
  const LevelBounds bounds = model.CalcLevelBounds();
  if (level <= params.maxLevel - minMove && bounds.upper >= params.maxLevel) {
    return LevelChange{ExposureDirection::kRaised, params.maxLevel};
  }
  const bool roomToMove = level <= params.maxLevel - params.step || bounds.upper <= params.maxLevel - minMove;
  if (bounds.Contains(level) || !roomToMove) return std::nullopt;

  const int ideal = model.LevelForTargetMean();
  if (level < bounds.lower) {
    return LevelChange{ExposureDirection::kRaised, RaiseExposureLevel(level, minMove, ideal, bounds, params)};
  }
  if (!mayLower) return std::nullopt;
  const auto lowered = LowerExposureLevel(level, minMove, ideal, bounds, params);
  return LevelChange{lowered ? ExposureDirection::kLowered : ExposureDirection::kKept,
                     lowered.value_or(level)};
}

/// A move that reverses the last one and would end near or past its start goes halfway there instead.
int DampReversal(LevelChange change, int level, const ExposureParams& params, const ExposureState& state) {
  using enum ExposureDirection;
  const int last = state.lastLevel;
  if (state.tryCount > params.tries || !InRange(last, params)) return change.target;
  const bool fallsBack = state.lastDirection == kRaised && change.direction == kLowered && last < level &&
                         change.target < last + params.step;
  const bool climbsBack = state.lastDirection == kLowered && change.direction == kRaised && last > level &&
                          change.target > last - params.step;
  return fallsBack || climbsBack ? (last + level + 1) / 2 : change.target;
}

int ApplyLevelChange(LevelChange change, int level, const ExposureParams& params, ExposureState& state) {
  using enum ExposureDirection;
  if (state.sampling != ExposureSampling::kCentralHalf && change.target < level - kSteepFall) {
    change.target = level - kCautiousFall;
  }
  change.target = std::clamp(change.target, params.minLevel, params.maxLevel);
  if (!InRange(level, params)) {
    state.lastDirection = kNone;
    state.lastLevel = ExposureState{}.lastLevel;
    return change.target;
  }

  if ((change.direction == kRaised && change.target < level + params.step) ||
      (change.direction == kLowered && change.target > level - params.step)) {
    change = {kKept, level};
  }
  const int target = DampReversal(change, level, params, state);
  state.lastDirection = change.direction;
  state.lastLevel = level;
  if (std::abs(target - level) >= params.step) return target;
  if (state.tryCount >= 1 && state.tryCount <= params.tries) --state.tryCount;
  return kKeepExposureLevel;
}

}  // namespace

Status ValidateExposureParams(const ExposureParams& params, ErrorRecord& error) {
  struct Rule {
    uint16_t line;
    bool holds;
  };
  const auto isShare = [](double share) { return share >= 0 && share <= 1; };
  for (const Rule rule : {
           Rule{281, params.targetLow >= 0 && params.targetLow < params.targetHigh},
           Rule{288, params.targetHigh >= 1 && params.targetHigh < kGreyLevels},
           Rule{296, isShare(params.medianShare)},
           Rule{304, isShare(params.brightShare)},
           Rule{311, params.levelOffset >= 0},
           Rule{318, params.minLevel > 0},
           Rule{325, params.maxLevel > params.minLevel},
           Rule{332, params.step > 0},
           Rule{339, params.tries > 0},
       }) {
    if (!rule.holds) return FailAt(kFile, rule.line, ErrorCode::kInvalidArgument, error);
  }
  return kOk;
}

std::optional<int> AdjustExposureLevel(ImageView image, int level, const ExposureParams& params,
                                       ExposureState& state, ErrorRecord& error) {
  if (image.Width() < kMinSide || image.Height() < kMinSide || level <= 0 ||
      (state.tryCount >= 1 && !InRange(level, params))) {
    return FailAt(kFile, kLineBadArgument, ErrorCode::kInvalidArgument, error);
  }
  if (!ValidateExposureParams(params, error)) return kFailed;
  if (state.sampling == ExposureSampling::kAfterSaturationDrop) {
    state.sampling = ExposureSampling::kCentreWindow;
    return kKeepExposureLevel;
  }

  const int minMove = CountTry(params, state);
  const bool byCentre = state.sampling == ExposureSampling::kCentreWindow;
  const Size size = image.GetSize();
  const GreyShares shares =
      BuildCumulativeHistogram(image, byCentre ? CentreWindow(size) : CentralHalf(size));
  const BrightnessModel model(shares, level, params);
  if (const auto change = ProposeLevelChange(model, level, minMove, state.tryCount <= params.tries, params)) {
    return ApplyLevelChange(*change, level, params, state);
  }
  if (byCentre && level == params.maxLevel && IsCentreSaturated(shares)) {
    state.sampling = ExposureSampling::kAfterSaturationDrop;
    return std::max(level - kGlareDrop, params.minLevel);
  }
  return ApplyLevelChange({ExposureDirection::kKept, level}, level, params, state);
}

}  // namespace kel
