/*
 * Draws what a sensor at the origin of the camera frame sees of a flat hand, and works out where
 * the hand's true features appear. The images share one pixel loop, Trace, which follows a pixel's
 * ray to the palm plane and measures how much of the pixel is hand. Expose adds background, noise
 * and blending to it, and its callers supply only the light. The projections take the opposite
 * path, from palm to pixel, through the same PalmPlane and Camera, so that they line up with the
 * images.
 */
#include "palm_renderer/renderer.h"

#include <algorithm>

#include "palm_renderer/random.h"

namespace palm {
namespace {

constexpr float kBackgroundNoiseShare = 0.5F;
constexpr float kOutlineSoftness = 0.7F;  // Millimetres over which the hand fades into the background.

/// A pixel's view of the hand.
struct Sight {
  Point pixel;
  Vector3 point;  ///< In the camera frame.
  Point onPalm;
  float cover = 0;  ///< The share of the pixel that the hand fills.
};

uint8_t ToGrey(float value) { return static_cast<uint8_t>(std::clamp(value + 0.5F, 0.0F, 255.0F)); }

/// Makes an image from `shade(sight)`, called for the pixels row by row.
template <typename Shade>
Image Trace(const Palm& palm, const Shot& shot, int reduction, Shade shade) {
  const ViewingRays rays(shot.camera);
  const PalmPlane plane(shot.pose);
  Image image(shot.camera.width / reduction, shot.camera.height / reduction);
  uint8_t* out = image.pixels.data();
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Kept in pixels of the full image: with a reduction of 4, output pixel (3, 2) looks along
      // the ray of pixel (12, 8).
      Sight sight{.pixel = {1.0 * x * reduction, 1.0 * y * reduction}};
      const auto ray = rays.At(sight.pixel);
      if (const auto point = ray ? plane.Hit({}, *ray) : std::nullopt) {
        sight.point = *point;
        sight.onPalm = plane.ToPalm(*point);
        // A half on the outline, 1 from 0.35 mm inside it and 0 from 0.35 mm outside. A ray that
        // misses the plane leaves it at 0.
        sight.cover =
            std::clamp(0.5F - palm.SignedDistance(sight.onPalm) * (1 / kOutlineSoftness), 0.0F, 1.0F);
      }
      *out++ = shade(sight);
    }
  }
  return image;
}

/// Photographs the scene: `glow(sight)` is what the sensor's own light adds on the hand.
template <typename Glow>
Image Expose(const Palm& palm, const Shot& shot, Random::Stream noiseStream, int reduction, Glow glow) {
  Random random(shot.noiseSeed, noiseStream);
  const auto noise = static_cast<float>(shot.lighting.noise);
  const float background = kBlackLevel + static_cast<float>(shot.lighting.ambientBackground);
  const float unlitHand = kBlackLevel + static_cast<float>(shot.lighting.ambientOnHand);
  return Trace(palm, shot, reduction, [&](const Sight& sight) {
    // Drawn before the test of cover, so that each pixel uses up one number and its grain does not
    // depend on where the hand lies.
    const float grain = noise * random.Noise();
    const float behind = background + kBackgroundNoiseShare * grain;
    if (sight.cover == 0) return ToGrey(behind);
    // Without grain or room light, a glow of 140 at half cover gives 3 + 0.5 · (143 − 3) = 73.
    return ToGrey(behind + sight.cover * (unlitHand + glow(sight) + grain - behind));
  });
}

/// The strength of the sensor's light at a pixel: brightest in the middle of the image.
float LightAt(Point pixel, const Shot& shot) {
  constexpr double kVignetting = 0.16;
  constexpr double kDimmest = 0.75;
  constexpr double kSlopePixels = 100;
  const Point offset = pixel - shot.camera.PrincipalPoint();
  const double halfHeight = shot.camera.height / 2.0;
  // This is 0.84 at half the image height from the principal point; the floor of 0.75 takes over
  // at 1.25 times that distance.
  const double vignette =
      std::max(1 - Dot(offset, offset) * (kVignetting / (halfHeight * halfHeight)), kDimmest);
  const double slope = std::max(1 + Dot(offset, shot.lighting.slope) * (1 / kSlopePixels), 0.0);
  return static_cast<float>(shot.lighting.gain * vignette * slope);
}

double SpotGrey(const Beam& beam, Vector3 point) {
  constexpr double kEdgeWidth = 0.3;
  const Vector3 offset = point - beam.origin;
  // Taking away the part along the beam leaves the distance from its axis, which holds only for a
  // direction of unit length.
  const double fromAxis = Length(offset - Dot(offset, beam.direction) * beam.direction);
  return beam.brightness * std::clamp(0.5 + (beam.diameter / 2 - fromAxis) / kEdgeWidth, 0.0, 1.0);
}

}  // namespace

Image Render(const Palm& palm, const Shot& shot) {
  return Expose(palm, shot, Random::Stream::kLitNoise, 1,
                [&](const Sight& sight) { return LightAt(sight.pixel, shot) * palm.Grey(sight.onPalm); });
}

Image RenderAmbient(const Palm& palm, const Shot& shot) {
  return Expose(palm, shot, Random::Stream::kDarkNoise, 1, [](const Sight&) { return 0.0F; });
}

Image RenderDistanceImage(const Palm& palm, const Shot& shot, const Beams& beams, int reduction) {
  // The beams are so bright that the exposure is too short for room light to register.
  Shot brief = shot;
  brief.lighting = {.noise = shot.lighting.noise};
  return Expose(palm, brief, Random::Stream::kBeamNoise, reduction, [&](const Sight& sight) {
    double grey = 0;
    // Overlapping spots add up, and ToGrey cuts the sum off at 255.
    for (const Beam& beam : beams) grey += SpotGrey(beam, sight.point);
    return static_cast<float>(grey);
  });
}

Image RenderSilhouette(const Palm& palm, const Shot& shot) {
  return Trace(palm, shot, 1, [](const Sight& sight) -> uint8_t { return sight.cover >= 0.5F ? 255 : 0; });
}

Point Project(Point onPalm, const Shot& shot) {
  return shot.camera.Project(PalmPlane(shot.pose).ToCamera(onPalm));
}

std::vector<std::vector<Point>> VeinCentreLines(const Palm& palm, const Shot& shot) {
  const PalmPlane plane(shot.pose);
  std::vector<std::vector<Point>> lines;
  for (const Vein& vein : palm.Veins()) {
    std::vector<Point>& line = lines.emplace_back();
    for (const VeinPoint& point : vein) {
      const Point to = shot.camera.Project(plane.ToCamera(point.centre));
      const Point from = line.empty() ? to : line.back();
      // Vein points 1.5 mm apart are about 4.46 pixels apart at the default pose, which makes 5
      // steps of 0.89 pixels. For a vein's first point the length is 0, so one step adds it once.
      const int steps = static_cast<int>(Length(to - from)) + 1;
      for (int i = 1; i <= steps; ++i) line.push_back(from + (1.0 * i / steps) * (to - from));
    }
  }
  return lines;
}

Landmarks ProjectLandmarks(const Palm& palm, const Shot& shot) {
  return palm.FindLandmarks().Mapped([&](Point point) { return Project(point, shot); });
}

std::array<std::optional<double>, 4> BeamDistances(const Palm& palm, const Pose& pose, const Beams& beams) {
  const PalmPlane plane(pose);
  std::array<std::optional<double>, 4> distances;
  for (size_t i = 0; i < beams.size(); ++i) {
    const auto hit = plane.Hit(beams[i].origin, beams[i].direction);
    // Slot i belongs to beam i and stays empty when the beam meets the plane off the hand.
    if (hit && palm.SignedDistance(plane.ToPalm(*hit)) < 0) distances[i] = hit->z;
  }
  return distances;
}

}  // namespace palm
