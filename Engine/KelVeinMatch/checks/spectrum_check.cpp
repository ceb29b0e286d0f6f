/*
 * Cuts a patch from the centre of one image, or of the difference of two, and judges how much
 * power its spectrum holds in two bands of frequencies. `CheckSpectrum` chooses the route from the
 * mode and the input. Each route prepares its patch and names a column of limits in the result
 * before `CheckSpectrumBands` measures, judges and traces. The pair route may afterwards withdraw
 * the verdict. `SetSpectrumCheckMode` supplies the mode and the level on which that can depend.
 */
#include "checks/spectrum_check.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/fft.h"
#include "base/numeric.h"
#include "checks/spectrum_patch.h"

namespace kel {
namespace {

constexpr int kTransformSide = 128;
constexpr int kLargestRing = kTransformSide / 2;
constexpr Size kSinglePatch{128, 96};
constexpr Size kPairPatch{128, 94};
constexpr Size kSummedPatch{126, 94};
constexpr DifferenceWindow kDifferenceWindow{0, 64};
constexpr int kLowestTrustedLevel = 25;

// These index `SpectrumCheckParams::columns`, except the fixed one, which selects
// `kSingleImageLimits` instead.
constexpr int kSingleImageColumn = 2;
constexpr int kFixedLimitsColumn = 3;
constexpr int kDifferenceColumn = 4;
constexpr int kShiftedDifferenceColumn = 5;

/// Rings of frequencies, in cycles per 128 pixels; both ends belong to the band.
struct Band {
  int firstRing = 0;
  int lastRing = 0;
};

constexpr Band kSingleFirstBand{8, 9};
constexpr Band kPairFirstBand{3, 6};
constexpr Band kSecondBand{10, 11};

using RingPowers = std::array<double, kLargestRing + 1>;

/// The power of the patch's spectrum by distance from frequency zero, to the nearest whole number.
RingPowers CalcRingPowers(ImageView patch) {
  const auto spectrum = Fft2D<ModuleMemory>(PadByMirroring(patch, {kTransformSide, kTransformSide}));
  // Stands in for a run-time test of `spectrum`, which is dereferenced below.
  static_assert(IsFftLength(kTransformSide));
  RingPowers rings{};
  for (int v = -kLargestRing; v < kLargestRing; ++v) {
    for (int u = -kLargestRing; u < kLargestRing; ++u) {
      const int squaredRadius = Square(u) + Square(v);
      // Leaves out the corners of the square, whose distances would index past the last ring.
      if (squaredRadius > Square(kLargestRing)) continue;
      // Frequency (3,4) falls into ring 5, and (8,3), at 8.54, into ring 9.
      rings[Round(std::sqrt(squaredRadius))] += PowerAt(*spectrum, u, v);
    }
  }
  return rings;
}

double PowerIn(const RingPowers& rings, Band band) {
  return std::accumulate(rings.begin() + band.firstRing, rings.begin() + band.lastRing + 1, 0.0);
}

SpectrumBands CalcRingShares(const RingPowers& rings) {
  // Leaves out frequency zero, so that the mean brightness does not dilute the shares. The lower
  // bound of 1 avoids a division by zero for a uniform patch.
  const double total = std::max(PowerIn(rings, {1, kLargestRing - 1}), 1.0);
  const auto percent = [&](Band band) {
    // Adds only the two end rings, which is the whole band because both bands used here are two
    // rings wide; a wider one would lose its inner rings. Powers of 30 and 20 in a total of 1000
    // give 5 percent.
    return (rings[band.firstRing] / total + rings[band.lastRing] / total) * 100;
  };
  return {.first = percent(kSingleFirstBand), .second = percent(kSecondBand)};
}

SpectrumBands CalcBandEnergies(const RingPowers& rings) {
  // Frequency zero too, whose power is 0 only for a black patch: its logarithm would trace as -inf.
  const auto decibels = [](double power) { return power < 1 ? 0 : 10 * std::log10(power); };
  return {decibels(rings[0]), decibels(PowerIn(rings, kPairFirstBand)),
          decibels(PowerIn(rings, kSecondBand))};
}

/// Measures the patch and judges it by the column that `result` names.
void CheckSpectrumBands(ImageView patch, bool singleImage, const SpectrumCheckParams& params,
                        SpectrumCheckResult& result) {
  const RingPowers rings = CalcRingPowers(patch);
  const SpectrumBands bands = singleImage ? CalcRingShares(rings) : CalcBandEnergies(rings);
  const SpectrumLimits& limits =
      result.column == kFixedLimitsColumn ? kSingleImageLimits : params.columns[result.column];
  result.bands = bands;
  // The limits themselves are outside the accepted range: a band equal to either one flags. The
  // power at frequency zero is traced but not judged.
  result.verdict = FlaggedIf(bands.first <= limits.firstBandMin || bands.first >= limits.firstBandMax ||
                             bands.second <= limits.secondBandMin || bands.second >= limits.secondBandMax);

  const Band first = singleImage ? kSingleFirstBand : kPairFirstBand;
  result.trace.Append(
      "[%s (th:%d) p(%d-%d)=%.3f ThMin=%.3f ThMax=%.3f p(%d-%d)=%.3f ThMin=%.3f ThMax=%.3f p(0)=%.3f Th=%.3f "
      "]",
      singleImage ? "RQ-N" : "", result.column, first.firstRing, first.lastRing, bands.first,
      limits.firstBandMin, limits.firstBandMax, kSecondBand.firstRing, kSecondBand.lastRing, bands.second,
      limits.secondBandMin, limits.secondBandMax, bands.zeroPower, limits.zeroPower);
}

/// Background pixels of the hand mask under the patch, as when it reaches the gaps between the fingers.
int CountReducedZeroPixels(ImageView handMask, bool quarterTurned) {
  // The boxes are the pair patch at a quarter of its size, around the middle of the reduced mask.
  constexpr Size kReducedSize{160, 120};
  constexpr Box kUpright{64, 48, 32, 23};
  constexpr Box kTurned{68, 44, 23, 32};
  // A missing mask or one of another size gives -1, which stays below any limit from 0 up, so the
  // patch is then used as it is.
  if (handMask.GetSize() != kReducedSize) return -1;
  const Box box = quarterTurned ? kTurned : kUpright;
  int zeros = 0;
  for (int y = box.y; y < box.y + box.height; ++y) {
    zeros += static_cast<int>(std::ranges::count(handMask.Row(y).subspan(box.x, box.width), 0));
  }
  return zeros;
}

int CalcPatchSum(ImageView patch) { return std::accumulate(patch.Pixels().begin(), patch.Pixels().end(), 0); }

/// The patch of `SpectralMode::kPair`, from the difference of the two images.
ModuleImage MakePairPatch(ImageView a, ImageView b, bool quarterTurned, const SpectrumCheckParams& params,
                          SpectrumCheckResult& result) {
  ModuleImage difference = MakeDifferenceImage(a, b, kDifferenceWindow, DifferenceForm::kLitPixels);
  result.patchSum = CalcPatchSum(ExtractCentrePatch(difference, kSummedPatch, quarterTurned));
  result.column = kDifferenceColumn;
  // Too faint a difference is replaced by the shifted one. The new column selects its limits and
  // also tells `TrustsPairVerdict` about the switch; `patchSum` keeps the value that caused it.
  if (result.patchSum < params.minPatchSum) {
    difference = MakeShiftedDifferenceImage(a, b);
    result.column = kShiftedDifferenceColumn;
  }
  ModuleImage patch = ExtractCentrePatch(difference, kPairPatch, quarterTurned);
  const int last = patch.Width() - 1;
  // The last column repeats its neighbour, so its own values never enter the spectrum.
  for (int y = 0; y < patch.Height(); ++y) patch(last, y) = patch(last - 1, y);
  return patch;
}

bool TrustsPairVerdict(const SpectrumCheckResult& result, double meanRatio,
                       const SpectrumCheckParams& params) {
  // A faint signal can still flag, but its pass does not count. Above the largest mean ratio
  // neither verdict stands.
  const bool faint = meanRatio < params.minMeanRatio || result.column == kShiftedDifferenceColumn;
  return !(faint && result.verdict == CheckVerdict::kPass) && !(meanRatio > params.maxMeanRatio);
}

std::optional<SpectrumCheckResult> CheckSpectrumPair(const SpectrumCheckInput& input, SpectrumCheckMode mode,
                                                     const SpectrumCheckParams& params) {
  const ImageView a = input.first;
  const ImageView b = input.second;
  // Equal sizes also rule out an empty second image, since the first is not empty.
  if (a.Empty() || a.GetSize() != b.GetSize()) return std::nullopt;

  SpectrumCheckResult result{.column = kDifferenceColumn,
                             .zeroPixels = CountReducedZeroPixels(input.handMask, input.quarterTurned)};
  const bool pairMode = mode.mode == SpectralMode::kPair;
  // Only the pair mode tests the strength of the difference and may change the column; the other
  // mode keeps the one set above.
  ModuleImage patch =
      pairMode ? MakePairPatch(a, b, input.quarterTurned, params, result)
               : ExtractCentrePatch(MakeDifferenceImage(a, b, kDifferenceWindow, DifferenceForm::kAllPixels),
                                    kPairPatch, input.quarterTurned);
  // Has to come before the measurement, so that the background under the patch does not shape the
  // spectrum.
  if (result.zeroPixels > params.maxZeroPixels) MirrorLowerHalf(patch);
  CheckSpectrumBands(patch, false, params, result);

  // The pair mode relies on the mean ratio of the images, the other mode on the level computed
  // when the mode was set.
  const bool trusted =
      pairMode ? TrustsPairVerdict(result, input.meanRatio, params) : mode.level >= kLowestTrustedLevel;
  // Only the verdict is withdrawn: the bands, the column and the trace keep what was measured.
  if (!trusted) result.verdict = CheckVerdict::kUndecided;
  return result;
}

std::optional<SpectrumCheckResult> CheckSpectrumSingle(const SpectrumCheckInput& input,
                                                       const SpectrumCheckParams& params) {
  constexpr int kFirstFixedLimitsKind = 7;
  constexpr int kLastFixedLimitsKind = 10;
  ModuleImage patch = ExtractCentrePatch(input.first, kSinglePatch, input.quarterTurned);

  const bool fixedLimits =
      input.sensorKind >= kFirstFixedLimitsKind && input.sensorKind <= kLastFixedLimitsKind;
  SpectrumCheckResult result{.column = fixedLimits ? kFixedLimitsColumn : kSingleImageColumn,
                             .zeroPixels = CountReducedZeroPixels(input.handMask, input.quarterTurned)};
  // Too much background under the patch discards its content altogether, where the pair route
  // mirrors half of it.
  if (result.zeroPixels > params.maxZeroPixels) {
    // An impulse has a flat spectrum, which lies inside the usual limits.
    patch.Fill(0);
    patch(0, 0) = 1;
  }
  CheckSpectrumBands(patch, true, params, result);
  return result;
}

}  // namespace

bool SetSpectrumCheckMode(SpectrumCheckMode& mode, int selector, double ratio, double grey) {
  constexpr int kSelectors = 6;
  if (selector >= kSelectors) return false;
  // Starts afresh, so a level from an earlier call does not survive when the ratio is 1 or less.
  mode = {.mode = selector == 0 ? SpectralMode::kPair : SpectralMode::kSingleOrPair};
  // The drop in grey that the ratio implies, rounded: grey 150 at ratio 1.25 gives 30, which
  // reaches the lowest level of 25, while ratio 1.1 gives 14 and leaves the pair undecided.
  if (selector != 0 && ratio > 1.0) mode.level = Truncate(grey - grey / ratio + 0.5);
  return true;
}

std::optional<SpectrumCheckResult> CheckSpectrum(const SpectrumCheckInput& input, SpectrumCheckMode mode,
                                                 const SpectrumCheckParams& params) {
  // Tested first, so that a disabled check gives no result whatever the input holds.
  if (mode.mode == SpectralMode::kOff) return std::nullopt;
  if (!input.singleImage) return CheckSpectrumPair(input, mode, params);
  // The first mode reads only a pair, which a single-image call lacks: it would read missing images.
  if (mode.mode == SpectralMode::kPair || input.first.Empty()) return std::nullopt;
  return CheckSpectrumSingle(input, params);
}

}  // namespace kel
