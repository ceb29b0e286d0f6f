/*
 * Thins a line image in place, or removes its small regions and, on request, keeps only the crest
 * of the distance to the background. Removal takes two identical passes that each label the zero
 * pixels and so invert the image: the first fills small holes, the second drops small specks and
 * restores the polarity. Its result therefore holds labels, not just 0 and 1.
 */
#include "capture/veins/line_cleanup.h"

#include <algorithm>
#include <utility>

#include "capture/veins/thinning.h"
#include "imaging/distance_transform.h"
#include "imaging/labelling.h"

namespace kel {
namespace {

constexpr SourceFile kFile{2};

/// The label that all regions from the 255th on share, so that its area is unknown.
constexpr int kSharedLabel = 255;
constexpr uint16_t kLargestRidgeValue = 255;

// Labels run by falling area, so the scan stops at the first that is too small and clears it with
// all later ones: areas 40, 12 and 3 with a minimum of 10 clear labels from 3 on. The shared label
// goes too, whatever its area, unless the minimum is below 1.
void ClearLabelsFromRank(LabelledRegions& regions, int minimumArea) {
  if (minimumArea < 1) return;
  int firstCleared = 1;
  while (firstCleared < std::min(regions.count, kSharedLabel) && regions.areas[firstCleared] >= minimumArea) {
    ++firstCleared;
  }
  std::ranges::replace_if(
      regions.labels.Pixels(), [=](uint8_t label) { return label >= firstCleared; }, 0);
}

/// The negative of an image without its small regions.
std::optional<Image> LabelLargeZeroRegions(ImageView image, int minimumArea, ErrorRecord& error) {
  auto regions = LabelConnectedRegions(image, {Comparison::kBelow, 1}, error);
  if (!regions) return kFailed;
  ClearLabelsFromRank(*regions, minimumArea);
  return std::move(regions->labels);
}

}  // namespace

std::optional<Image> CleanLineImage(Image lines, CleanMode mode, int minimumArea, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (lines.Width() <= 2 || lines.Height() <= 2) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  if (mode == CleanMode::kThin) {
    if (!ThinLines(lines, error)) return kFailed;
    return lines;
  }
  auto large = RemoveSmallComponents(lines, minimumArea, error);
  // The ridge step fails when the removal has left nothing, whereas `kRemoveSmall` then returns an
  // all-zero image.
  if (large && mode == CleanMode::kDistanceRidge) return KeepDistanceRidge(*large, error);
  return large;
}

std::optional<Image> RemoveSmallComponents(ImageView lines, int minimumArea, ErrorRecord& error) {
  const auto background = LabelLargeZeroRegions(lines, minimumArea, error);
  if (!background) return kFailed;
  return LabelLargeZeroRegions(*background, minimumArea, error);
}

std::optional<Image> KeepDistanceRidge(ImageView lines, ErrorRecord& error) {
  if (std::ranges::all_of(lines.Pixels(), [](uint8_t pixel) { return pixel == 0; })) {
    return Fail(kFile, ErrorCode::kStepFailed, error);
  }
  const Plane<uint16_t> distance = CalcCityBlockDistance(lines, LevelTest{});
  Image ridge(lines.GetSize());
  for (int y = 1; y < ridge.Height() - 1; ++y) {
    for (int x = 1; x < ridge.Width() - 1; ++x) {
      const uint16_t around =
          std::max({distance(x - 1, y), distance(x + 1, y), distance(x, y - 1), distance(x, y + 1)});
      // Ties pass, so a line two pixels wide keeps both; across one three wide, the distances 1,
      // 2, 1 leave the middle. Distances are compared in full and capped only when stored.
      if (distance(x, y) >= around) {
        ridge(x, y) = static_cast<uint8_t>(std::min(distance(x, y), kLargestRidgeValue));
      }
    }
  }
  return ridge;
}

}  // namespace kel
