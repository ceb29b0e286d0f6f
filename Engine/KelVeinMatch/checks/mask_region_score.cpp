#include "checks/mask_region_score.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "base/numeric.h"
#include "checks/laplacian_of_gaussian.h"
#include "imaging/labelling.h"
#include "imaging/morphology.h"
#include "imaging/threshold.h"

namespace kel {
namespace {

constexpr SourceFile kFile{57};
constexpr double kScoreArea = 1000;

/// The set pixels that lie on the image edge or have a clear 4-neighbour.
Image MarkMaskOutline(ImageView mask) {
  const auto isSet = [mask](int x, int y) { return mask.Contains(x, y) && mask(x, y) != 0; };
  Image outline(mask.GetSize());
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      if (isSet(x, y) && !(isSet(x - 1, y) && isSet(x + 1, y) && isSet(x, y - 1) && isSet(x, y + 1))) {
        outline(x, y) = kMaskSet;
      }
    }
  }
  return outline;
}

/// The mask without the band along its outline, where the filter answers to the hand's edge.
Image MakeInterior(ImageView mask, int bandPasses) {
  Image interior = DilateMask(MarkMaskOutline(mask), bandPasses);
  std::ranges::transform(
      mask.Pixels(), interior.Pixels(), interior.Pixels().begin(),
      [](uint8_t inMask, uint8_t inBand) { return inMask != 0 && inBand == 0 ? kMaskSet : uint8_t{0}; });
  return interior;
}

/// The mean response in the region plus `factor` standard deviations.
double CalcResponseThreshold(std::span<const uint8_t> region, std::span<const double> response,
                             double factor) {
  double count = 0;
  double sum = 0;
  double squares = 0;
  double lowest = std::numeric_limits<double>::max();
  for (size_t i = 0; i < region.size(); ++i) {
    if (region[i] == 0) continue;
    ++count;
    sum += response[i];
    squares += Square(response[i]);
    lowest = std::min(lowest, response[i]);
  }
  if (count == 0) return 0;
  // Rounding can put the mean of equal responses below them, which would make a flat region one big spot.
  const double mean = std::max(sum / count, lowest);
  return mean + factor * std::sqrt(std::max(squares / count - Square(mean), 0.0));
}

/// Keeps the pixels of the region whose response stands out.
Image MarkStrongResponses(Image region, std::span<const double> response, double factor) {
  const auto marks = region.Pixels();
  const double threshold = CalcResponseThreshold(marks, response, factor);
  for (size_t i = 0; i < marks.size(); ++i) {
    if (response[i] <= threshold) marks[i] = 0;
  }
  return region;
}

double CountLargeGroups(ImageView marks, int minSize, ErrorRecord& error) {
  const auto regions = LabelConnectedRegions(marks, {}, error);
  if (!regions) return 0;
  const auto areas = std::span(regions->areas).subspan(1, regions->count - 1);
  return static_cast<double>(std::ranges::count_if(areas, [minSize](int area) { return area >= minSize; }));
}

}  // namespace

std::optional<double> CalcMaskRegionScore(ImageView mask, ImageView image, const MaskCheckParams& params,
                                          ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (mask.GetSize() != image.GetSize()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const auto response = CalcLaplacianOfGaussian(image, params.sigma);
  if (!response) return Fail(kFile, ErrorCode::kInvalidArgument, error);

  const Image marks =
      MarkStrongResponses(MakeInterior(mask, params.bandPasses), response->Pixels(), params.responseFactor);
  return CountLargeGroups(marks, params.minGroupSize, error) * kScoreArea / std::max(CountSetPixels(mask), 1);
}

}  // namespace kel
