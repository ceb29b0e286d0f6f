/*
 * Measures how much edge texture the bright spots in the image centre have outside their
 * interiors. The centre is cropped, masked by grey range and labelled, and the squared Sobel
 * gradient is taken at the masked pixels. RidgeInterior then zeroes the energy within the rims of
 * up to four spots, in place, before the remaining energies in range are counted. That count over
 * the mask's area is the ratio, which flags the image when it is below a threshold linear in the
 * distance and at least three spots had a rim.
 */
#include "checks/diff_ratio_check.h"

#include <algorithm>

#include "base/numeric.h"
#include "checks/centre_window.h"
#include "checks/gradient_energy.h"
#include "checks/label_sums.h"
#include "imaging/grey_levels.h"
#include "imaging/labelling.h"

namespace kel {
namespace {

constexpr Size kWindow{240, 240};
constexpr int kSpots = 4;
constexpr int kFewestRimmedSpots = 3;

// Scales the lower limits only. Energies are squared grey differences, so their limit grows with
// the square of the factor: with reference 700 and current 1400, greyLow goes from 34 to 68 and
// energyLow from 1156 to 4624. Adding 0.5 rounds to the nearest integer.
DiffRatioParams ScaledToBrightness(DiffRatioParams params) {
  if (params.referenceValue == 0 || params.currentValue == 0) return params;
  const double factor = static_cast<double>(params.currentValue) / params.referenceValue;
  params.greyLow = Truncate(params.greyLow * factor + 0.5);
  params.energyLow = Truncate(Square(factor) * params.energyLow + 0.5);
  return params;
}

bool IsGrey(int value) { return value >= 0 && value <= kMaxGrey; }

ModuleImage MakeGrayRangeMask(ImageView image, int low, int high) {
  ModuleImage mask(image.GetSize());
  std::ranges::transform(image.Pixels(), mask.Pixels().begin(),
                         [=](int grey) { return grey >= low && grey <= high ? kMaskSet : uint8_t{0}; });
  return mask;
}

/// Clears the gradient energy inside the rim of a spot, the ridge where that energy peaks.
class RidgeInterior {
 public:
  RidgeInterior(ImageView mask, PlaneView<int> energy, int peakMin)
      : mask_(mask), energy_(energy), peakMin_(peakMin) {}

  /// For the spot around (x, y); true when it has an interior.
  bool Clear(int x, int y) {
    // Both vertical walks must end before any energy is cleared, since they read the same plane.
    // The downward one starts a row lower, so that row y is walked once. With y = 100 and peaks in
    // rows 90 and 112 the steps are 10 and 11, and rows 91 to 111 are cleared, which keeps the rim
    // itself.
    const int rowsUp = StepsToPeak(x, y, 0, -1);
    const int rowsDown = StepsToPeak(x, y + 1, 0, 1);
    bool cleared = false;
    for (int row = y - rowsUp + 1; row <= y + rowsDown; ++row) {
      const int first = x - StepsToPeak(x, row, -1, 0) + 1;
      const int last = x + StepsToPeak(x + 1, row, 1, 0);
      for (int column = first; column <= last; ++column) energy_(column, row) = 0;
      cleared = cleared || first <= last;
    }
    return cleared;
  }

 private:
  /// Walks from (x, y) as far as the mask is set. The steps to the first highest energy that counts as a
  /// rim, or 0 without one.
  int StepsToPeak(int x, int y, int dx, int dy) const {
    std::optional<int> peak;
    int peakSteps = 0;
    for (int steps = 0; mask_.Contains(x, y) && mask_(x, y) != 0; ++steps, x += dx, y += dy) {
      if (energy_(x, y) < peakMin_ || (peak && energy_(x, y) <= *peak)) continue;
      peak = energy_(x, y);
      peakSteps = steps;
    }
    return peakSteps;
  }

  ImageView mask_;
  PlaneView<int> energy_;
  int peakMin_;
};

/// Clears the interiors of the largest spots and returns how many had one.
int ClearRidgeInterior(const LabelledRegions& regions, RidgeInterior interior) {
  const auto sums = SumLabelCoordinates(regions.labels);
  int cleared = 0;
  // The region count includes the background, so the spots have the labels 1 to count − 1.
  for (int label = 1; label < regions.count && label <= kSpots; ++label) {
    const LabelSum& sum = sums[label];
    if (interior.Clear(static_cast<int>(sum.x / sum.area), static_cast<int>(sum.y / sum.area))) ++cleared;
  }
  return cleared;
}

double CountEnergyInRange(const EnergyPlane& energy, int low, int high) {
  return static_cast<double>(
      std::ranges::count_if(energy.Pixels(), [=](int value) { return value >= low && value <= high; }));
}

}  // namespace

std::optional<DiffRatioResult> CheckCentreDiffRatio(ImageView image, double distance,
                                                    const DiffRatioParams& params) {
  const DiffRatioParams limits = ScaledToBrightness(params);
  if (image.Width() < kWindow.width || image.Height() < kWindow.height) return std::nullopt;
  // Tested after scaling, because a bright image can push the lower limit past 255.
  if (!IsGrey(limits.greyLow) || !IsGrey(limits.greyHigh)) return std::nullopt;

  const ModuleImage window = CropCentre(image, kWindow);
  const ModuleImage mask = MakeGrayRangeMask(window, limits.greyLow, limits.greyHigh);
  ErrorRecord unreported;
  const auto regions = LabelConnectedRegions(mask, {}, unreported);
  if (!regions) return std::nullopt;

  EnergyPlane energy = CalcGradientEnergy(window, mask, GradientOperator::kSobel);
  const int rimmedSpots = ClearRidgeInterior(*regions, {mask, energy, limits.energyPeakMin});
  // The area includes the cleared interiors, so clearing lowers the ratio instead of shrinking its
  // base.
  const auto area = static_cast<double>(std::ranges::count(mask.Pixels(), kMaskSet));
  const double ratio = area > 0 ? CountEnergyInRange(energy, limits.energyLow, limits.energyHigh) / area : 0;
  // With the default slope and offset, a distance of 50 gives 0.003 × 50 + 0.2 = 0.35.
  const double threshold = limits.slope * distance + limits.offset;
  return DiffRatioResult{FlaggedIf(ratio < threshold && rimmedSpots >= kFewestRimmedSpots), ratio, threshold};
}

}  // namespace kel
