#include "capture/palm/rim_texture.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/texture_map.h"

namespace kel {
namespace {

constexpr SourceFile kFile{21};
constexpr int kMinSide = 2;
constexpr int kMaxSide = 255;
constexpr uint16_t kNotMeasured = 65534;
constexpr int kFullWeight = 255;

/// The ring joins the rim only when it adds at least this share to it.
constexpr double kMinRingShare = 0.02;

/// The nearest background or border pixel, by city-block distance.
struct SeedDistance {
  uint16_t distance;
  uint8_t x;
  uint8_t y;
};

Plane<SeedDistance> InitSeedDistances(ImageView mask) {
  Plane<SeedDistance> seeds(mask.GetSize());
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      const bool onBorder = x == 0 || y == 0 || x == mask.Width() - 1 || y == mask.Height() - 1;
      const bool isSeed = onBorder || mask(x, y) == 0;
      seeds(x, y) = {isSeed ? uint16_t{0} : kNotMeasured, static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
    }
  }
  return seeds;
}

/// Carries seeds diagonally across the interior, in the direction (stepX, stepY).
void SweepSeedDistances(PlaneView<SeedDistance> seeds, int stepX, int stepY) {
  const int lastX = seeds.Width() - 2;
  const int lastY = seeds.Height() - 2;
  for (int y = stepY > 0 ? 1 : lastY; y >= 1 && y <= lastY; y += stepY) {
    for (int x = stepX > 0 ? 1 : lastX; x >= 1 && x <= lastX; x += stepX) {
      if (seeds(x, y).distance == 0) continue;
      const SeedDistance vertical = seeds(x, y - stepY);
      const SeedDistance horizontal = seeds(x - stepX, y);
      SeedDistance nearer = horizontal.distance < vertical.distance ? horizontal : vertical;
      if (++nearer.distance < seeds(x, y).distance) seeds(x, y) = nearer;
    }
  }
}

/// The rim's width at a pixel that lies `across` beside its seed and `down` below it.
int RimWidth(int across, int down, int height) {
  if (down >= across) return height / 5;
  if (down < -across) return height / 10;
  return ((down + 3 * across) * height + 10 * across) / (20 * across);  // Linear between the two, rounded.
}

Image ThresholdRimDistances(ImageView mask, PlaneView<const SeedDistance> seeds) {
  Image rim(mask.GetSize());
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      if (mask(x, y) == 0) continue;
      const SeedDistance seed = seeds(x, y);
      if (seed.distance <= RimWidth(std::abs(x - seed.x), y - seed.y, mask.Height())) rim(x, y) = kMaskSet;
    }
  }
  return rim;
}

/// Adds the ring between the two hand masks, which reaches beyond the rim where dilation has closed the gaps
/// between the fingers.
Image AddRingToRimMask(const Image& rim, const SegmentedHand& hand) {
  Image widened = rim;
  int kept = 0;
  int added = 0;
  for (size_t i = 0; i < rim.Pixels().size(); ++i) {
    if (rim.Pixels()[i] != 0) {
      ++kept;
    } else if (hand.dilatedMask.Pixels()[i] != 0 && hand.mask.Pixels()[i] == 0) {
      widened.Pixels()[i] = kMaskSet;
      ++added;
    }
  }
  if (added < kMinRingShare * kept) return rim;
  return widened;
}

/// Weight 0 stands for "no weight".
void ApplyWeightImage(MutableImageView texture, ImageView weights) {
  std::ranges::transform(texture.Pixels(), weights.Pixels(), texture.Pixels().begin(),
                         [](int value, int weight) {
                           return static_cast<uint8_t>(weight == 0 ? value : value * weight / kFullWeight);
                         });
}

}  // namespace

std::optional<Image> BuildRimMask(ImageView mask, ErrorRecord& error) {
  if (std::min(mask.Width(), mask.Height()) < kMinSide || std::max(mask.Width(), mask.Height()) > kMaxSide) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  Plane<SeedDistance> seeds = InitSeedDistances(mask);
  for (const int stepY : {1, -1}) {
    for (const int stepX : {1, -1}) SweepSeedDistances(seeds, stepX, stepY);
  }
  return ThresholdRimDistances(mask, seeds);
}

std::optional<Image> CalcTextureMapRepaired(const PalmImages& images, const SegmentedHand& hand,
                                            ErrorRecord& error) {
  const StageScope stage(kFile, error);
  Image texture;
  if (images.difference.Empty()) {
    texture = CalcTextureMap(images.image, hand.dilatedMask);
  } else {
    const auto rim = BuildRimMask(hand.dilatedMask, error);
    if (!rim) return kFailed;
    texture = CalcTextureMap(images.image, AddRingToRimMask(*rim, hand));
  }
  if (!images.weights.Empty()) ApplyWeightImage(texture, images.weights);
  return texture;
}

}  // namespace kel
