/*
 * Compares two images block by block and returns the percentage of a region whose brightness ratio
 * shows texture. The block means become a ratio image and a mask of plausible pixels; the mask is
 * cut to its largest component, closed and filled, and texture is then counted within it.
 * `CanScore` must pass first, since the later arithmetic relies on its limits.
 */
#include "checks/area_ratio_score.h"

#include <algorithm>

#include "imaging/grey_levels.h"
#include "imaging/labelling.h"
#include "imaging/morphology.h"
#include "imaging/resize.h"
#include "imaging/texture_map.h"

namespace kel {
namespace {

constexpr SourceFile kFile{60};
constexpr int kFewestBlocks = 3;

struct RatioImages {
  Image mask;   ///< Where both images are usable and their ratio is plausible.
  Image ratio;  ///< The plausible band spread over 0 to 255.
};

RatioImages MakeRatioMask(ImageView first, ImageView second, const AreaRatioParams& params) {
  const auto usable = [&](int64_t grey) { return grey > params.greyLow && grey < params.greyHigh; };
  // At least 1, because `CanScore` requires `ratioHigh` above `ratioLow`; it is a divisor below.
  const int64_t band = int64_t{params.ratioHigh} - params.ratioLow;
  RatioImages images{Image(first.GetSize()), Image(first.GetSize())};
  for (size_t i = 0; i < first.Pixels().size(); ++i) {
    const int64_t a = first.Pixels()[i];
    const int64_t b = second.Pixels()[i];
    // With the default settings, means of 130 and 100 give (1300 - 1100) / (4 * 100), half of the
    // grey range, as 1.3 lies midway between 1.1 and 1.5. A zero `b` skips the division.
    const int64_t ratio =
        b == 0 ? kMaxGrey : (a * params.ratioFactor - b * params.ratioLow) * kGreyLevels / (band * b);
    const int64_t clamped = std::clamp<int64_t>(ratio, 0, kMaxGrey);
    images.ratio.Pixels()[i] = static_cast<uint8_t>(clamped);
    // Clamping changes a ratio outside the band, so equality means that it was inside.
    if (usable(a) && usable(b) && ratio == clamped) images.mask.Pixels()[i] = kMaskSet;
  }
  return images;
}

/// Closes the mask as if empty space surrounded it.
void CloseMask(MutableImageView mask, int passes) {
  // Once the square covers the whole mask, a larger one gives the same closing.
  passes = std::min(passes, std::max(mask.Width(), mask.Height()));
  // Dilation by 3 passes reaches 3 pixels into a frame of 6, which leaves 3 empty ones around it
  // for the erosion.
  const int frame = 2 * passes;
  Image padded({mask.Width() + 2 * frame, mask.Height() + 2 * frame});
  for (int y = 0; y < mask.Height(); ++y) std::ranges::copy(mask.Row(y), &padded(frame, frame + y));
  const Image closed = ErodeMask(DilateMask(padded, passes), passes);
  for (int y = 0; y < mask.Height(); ++y) std::copy_n(&closed(frame, frame + y), mask.Width(), &mask(0, y));
}

bool CanScore(ImageView a, ImageView b, const AreaRatioParams& params) {
  // Dividing the shorter side by 3 asks for three whole blocks: with a decimation of 2, a side of
  // 5 gives 1 and is refused, while 6 gives 2 and passes.
  return a.GetSize() == b.GetSize() && params.decimation >= 1 &&
         std::min(a.Width(), a.Height()) / kFewestBlocks >= params.decimation &&
         params.ratioHigh > params.ratioLow && params.closingPasses >= 0;
}

}  // namespace

std::optional<double> CalcAreaRatioScore(ImageView a, ImageView b, const AreaRatioParams& params,
                                         ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!CanScore(a, b, params)) return Fail(kFile, ErrorCode::kInvalidArgument, error);

  const int block = params.decimation;
  auto [mask, ratio] = MakeRatioMask(DecimateImage(a, block, block), DecimateImage(b, block, block), params);
  // Done before the closing, which could otherwise join separate regions into one.
  if (!KeepLargestComponent(mask, error)) return Fail(kFile, ErrorCode::kStepFailed, error);
  CloseMask(mask, params.closingPasses);
  if (!FillMaskHoles(mask, error)) return Fail(kFile, ErrorCode::kStepFailed, error);

  const Image texture = CalcTextureMap(ratio, mask);
  const auto textured =
      std::ranges::count_if(texture.Pixels(), [&](int value) { return value > params.textureThreshold; });
  const auto area = std::ranges::count(mask.Pixels(), kMaskSet);
  // The lower limit of 1 avoids dividing by zero when the mask is empty.
  return static_cast<double>(textured) * 100 / std::max(static_cast<double>(area), 1.0);
}

}  // namespace kel
