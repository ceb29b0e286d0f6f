#include "palm_renderer/palm.h"

#include <algorithm>
#include <limits>

#include "palm_renderer/random.h"

namespace palm {
namespace {

using CoarseMap = HandMap<float, 1>;

/// A blur of about 0.8 mm per pass, close to a Gaussian after a few. The map's border stays as it is.
void Blur(CoarseMap& map, int passes) {
  CoarseMap across = map;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < CoarseMap::kHeight; ++y) {
      for (int x = 1; x + 1 < CoarseMap::kWidth; ++x) {
        across.At(x, y) = (map.At(x - 1, y) + map.At(x, y) + map.At(x + 1, y)) * (1.0F / 3);
      }
    }
    for (int y = 1; y + 1 < CoarseMap::kHeight; ++y) {
      for (int x = 0; x < CoarseMap::kWidth; ++x) {
        map.At(x, y) = (across.At(x, y - 1) + across.At(x, y) + across.At(x, y + 1)) * (1.0F / 3);
      }
    }
  }
}

/// Blotches a few millimetres across, mostly within ±1.
CoarseMap MakeBlotches(Random& random) {
  constexpr int kPasses = 5;
  constexpr float kGainForBlur = 3.3F;
  CoarseMap blotches;
  for (int y = 1; y + 1 < CoarseMap::kHeight; ++y) {
    for (int x = 1; x + 1 < CoarseMap::kWidth; ++x) blotches.At(x, y) = kGainForBlur * random.Noise();
  }
  Blur(blotches, kPasses);
  return blotches;
}

/// 1 well inside the hand, falling to a half on its outline, where the skin curves away from the light.
CoarseMap MakeFullness(const CoarseMap& outline) {
  constexpr int kPasses = 8;
  CoarseMap fullness = outline;
  fullness.ForEach([](float& value, Point) { value = std::clamp(0.5F - value, 0.0F, 1.0F); });
  Blur(fullness, kPasses);
  return fullness;
}

/// Darkens a sample to at least `depth` map units, so that a junction is no deeper than its veins.
void Darken(uint16_t& sample, double depth) {
  constexpr double kDeepest = std::numeric_limits<uint16_t>::max();
  sample = std::max(sample, static_cast<uint16_t>(std::clamp(depth, 0.0, kDeepest)));
}

}  // namespace

Palm::Palm(uint64_t identity, const PalmOptions& options)
    : mirror_(options.hand == Hand::kLeft ? 1 : -1), shape_(identity), veins_(GrowVeins(identity, shape_)) {
  outline_.ForEach(
      [this](float& value, Point point) { value = static_cast<float>(shape_.SignedDistance(point)); });
  PaintSkin(identity, options.mottling);
  for (Vein& vein : veins_) {
    PaintVein(vein, options.veinContrast);
    for (VeinPoint& point : vein) point.centre = OnLeftHand(point.centre);
  }
  for (const Mark& mark : options.marks) PaintMark(mark);
}

Landmarks Palm::FindLandmarks() const {
  return shape_.FindLandmarks().Mapped([this](Point point) { return OnLeftHand(point); });
}

void Palm::PaintSkin(uint64_t identity, double mottling) {
  constexpr double kRimDarkening = 0.3;
  Random random(identity, Random::Stream::kSkin);
  const double tone = random.Around(146, 4);
  const CoarseMap blotches = MakeBlotches(random);
  const CoarseMap fullness = MakeFullness(outline_);
  for (int y = 0; y < CoarseMap::kHeight; ++y) {
    for (int x = 0; x < CoarseMap::kWidth; ++x) {
      const double shading = 1 - kRimDarkening * (1 - fullness.At(x, y));
      skin_.At(x, y) = static_cast<float>(tone * shading + mottling * blotches.At(x, y));
    }
  }
}

void Palm::PaintVein(const Vein& vein, double contrast) {
  // Across a vein the depth falls as (1 − (d / reach)²)², which is a half at d = 0.541 · reach.
  constexpr double kReachPerWidth = 0.924;
  for (size_t i = 1; i < vein.size(); ++i) {
    const Point from = vein[i - 1].centre;
    const Point to = vein[i].centre;
    const Point axis = to - from;
    const Point toShare = (1 / Dot(axis, axis)) * axis;
    const double reach = kReachPerWidth * vein[i].width;
    const double falloff = 1 / (reach * reach);
    const double depth = contrast * vein[i].depth * kDarkeningPerGrey;
    const Point topLeft{std::min(from.x, to.x) - reach, std::min(from.y, to.y) - reach};
    const Point bottomRight{std::max(from.x, to.x) + reach, std::max(from.y, to.y) + reach};
    darkening_.ForEachIn(topLeft, bottomRight, [=](uint16_t& sample, Point point) {
      const Point offset = point - from - std::clamp(Dot(point - from, toShare), 0.0, 1.0) * axis;
      const double profile = std::max(1 - Dot(offset, offset) * falloff, 0.0);
      Darken(sample, depth * profile * profile);
    });
  }
}

void Palm::PaintMark(const Mark& mark) {
  constexpr double kEdgeWidth = 0.5;
  const Point centre = OnLeftHand(mark.centre);
  const Point reach{mark.radius + kEdgeWidth, mark.radius + kEdgeWidth};
  darkening_.ForEachIn(centre - reach, centre + reach, [&](uint16_t& sample, Point point) {
    const double cover = std::clamp(0.5 + (mark.radius - Length(point - centre)) / kEdgeWidth, 0.0, 1.0);
    Darken(sample, cover * mark.depth * kDarkeningPerGrey);
  });
}

}  // namespace palm
