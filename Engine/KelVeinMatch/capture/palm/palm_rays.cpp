#include "capture/palm/palm_rays.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{23};
constexpr int kRaysPerBlock = 4;

/// The profile is smoothed with a Gaussian of this many blocks per pixel of image width.
constexpr double kSigmaPerWidth = 0.0625;

/// Where the profile deviates by less than this share of its mean, nothing stands out.
constexpr double kMinRelativeDeviation = 0.1;

/// A block is long or short when it lies this many deviations from the local mean.
constexpr double kDeviations = 0.5;

int CountRays(Size size) { return 2 * (size.width + size.height) - 4; }

/// A ray takes one pixel per column when it ends on a side, and one per row otherwise.
struct Ray {
  int index;  ///< In the profile. The two rays to a corner share theirs.
  PixelPosition end;
  bool byColumns;
};

template <typename Visit>
void ForEachRay(Size size, Visit visit) {
  const auto [width, height] = size;
  const int count = CountRays(size);
  for (int y = 0; y < height; ++y) visit(Ray{height - 1 - y, {0, y}, true});
  for (int x = 0; x < width; ++x) visit(Ray{height - 1 + x, {x, 0}, false});
  for (int y = 0; y < height; ++y) visit(Ray{width + height - 2 + y, {width - 1, y}, true});
  for (int x = 0; x < width; ++x) visit(Ray{(count - x) % count, {x, height - 1}, false});
}

/// Calls `visit(x, y, squared distance from the centre)` outwards along a ray, and gives back the visitor. It
/// works on a copy of its own, which the compiler can keep in registers although pixels are written.
template <typename Visit>
Visit WalkRay(const Ray& ray, Size cell, PixelPosition centre, Visit visit) {
  const bool byColumns = ray.byColumns;  // A copy, which the pixels written cannot change.
  const int reachX = ray.end.x - centre.x;
  const int reachY = ray.end.y - centre.y;
  const int length = std::abs(byColumns ? reachX : reachY);
  const int forwards = (byColumns ? reachX : reachY) < 0 ? -1 : 1;
  const int sideways = byColumns ? reachY : reachX;
  if (length == 0) return visit;
  // across = sideways · step / length, truncated toward zero: its magnitude's quotient and remainder are
  // carried from step to step.
  const int first = (byColumns ? cell.width : cell.height) / 2;
  const int slope = std::abs(sideways);
  const int wholeSlope = slope / length;
  const int slopeRemainder = slope % length;
  const int sidewaysSign = sideways < 0 ? -1 : 1;
  int quotient = slope * first / length;
  int remainder = slope * first % length;
  for (int step = first; step <= length; ++step) {
    const int along = forwards * step;
    const int across = sidewaysSign * quotient;
    visit(centre.x + (byColumns ? along : across), centre.y + (byColumns ? across : along),
          Square(along) + Square(across));
    quotient += wholeSlope;
    remainder += slopeRemainder;
    if (remainder >= length) {
      remainder -= length;
      ++quotient;
    }
  }
  return visit;
}

/// Neighbouring rays taken together, with the statistics of the profile around them.
struct ProfileBlock {
  double radius = kNoRadius;
  double mean = kNoRadius;
  double deviation = 0;
  std::optional<int> cut;  ///< The squared distance beyond which its rays are cleared.

  bool Measured() const { return radius >= 0 && mean >= 0; }
  double ShortRadius() const { return mean - kDeviations * deviation; }
  bool IsShort() const { return Measured() && radius < ShortRadius(); }
  bool IsLong() const {
    return Measured() && kMinRelativeDeviation * mean < deviation && mean + kDeviations * deviation < radius;
  }
};

/// The profile is a ring; `index` is less than one turn outside it.
ProfileBlock& Around(std::span<ProfileBlock> blocks, int index) {
  const int count = static_cast<int>(blocks.size());
  return blocks[index < 0 ? index + count : index >= count ? index - count : index];
}

EngineVector<ProfileBlock> CalcBlockProfile(std::span<const double> profile) {
  EngineVector<ProfileBlock> blocks(profile.size() / kRaysPerBlock);
  for (size_t i = 0; i < blocks.size(); ++i) {
    double sum = 0;
    int rays = 0;
    for (const double radius : profile.subspan(i * kRaysPerBlock, kRaysPerBlock)) {
      if (radius < 0) continue;
      sum += radius;
      ++rays;
    }
    if (rays > 0) blocks[i].radius = sum / rays;
  }
  return blocks;
}

void SmoothProfile(std::span<ProfileBlock> blocks, int halfWidth, double variance) {
  EngineVector<double> weights(halfWidth + 1);
  for (int j = 0; j <= halfWidth; ++j) weights[j] = std::exp(-Square(j) / (2 * variance));
  for (int i = 0; i < std::ssize(blocks); ++i) {
    double total = 0;
    double sum = 0;
    double squares = 0;
    for (int j = -halfWidth; j <= halfWidth; ++j) {
      const double radius = Around(blocks, i + j).radius;
      if (radius < 0) continue;
      const double weight = weights[std::abs(j)];
      total += weight;
      sum += weight * radius;
      squares += weight * radius * radius;
    }
    if (total <= 0) continue;
    blocks[i].mean = sum / total;
    blocks[i].deviation = std::sqrt(std::max(squares / total - Square(blocks[i].mean), 0.0));
  }
}

std::optional<int> FindShortBlock(std::span<ProfileBlock> blocks, int from, int step, int gapLimit) {
  for (int gap = 1; gap < gapLimit; ++gap) {
    if (Around(blocks, from + step * gap).IsShort()) return from + step * gap;
  }
  return std::nullopt;
}

/// Cuts every long stretch that has a short block close by on both sides.
void FindProfileCuts(std::span<ProfileBlock> blocks, int first, int end, int gapLimit) {
  for (int i = first; i < end; ++i) {
    if (!blocks[i].IsLong()) continue;
    const auto before = FindShortBlock(blocks, i, -1, gapLimit);
    const auto after = FindShortBlock(blocks, i, 1, gapLimit);
    if (!before || !after) continue;
    for (int j = *before + 1; j < *after; ++j) {
      ProfileBlock& block = Around(blocks, j);
      if (block.Measured() && block.ShortRadius() > 0) block.cut = Round(Square(block.ShortRadius()));
    }
    i = *after;
  }
}

void ApplyProfileCuts(MutableImageView palmMap, Size cell, PixelPosition centre,
                      std::span<const ProfileBlock> blocks) {
  ForEachRay(palmMap.GetSize(), [&](const Ray& ray) {
    const auto cut = blocks[std::min<size_t>(ray.index / kRaysPerBlock, blocks.size() - 1)].cut;
    if (!cut) return;
    WalkRay(ray, cell, centre, [&](int x, int y, int squaredDistance) {
      if (squaredDistance > *cut) palmMap(x, y) = 0;
    });
  });
}

/// One ray of `CastPalmRays`: the smallest smoothness so far, and the weight and its moment.
struct RayCast {
  ImageView smoothness;
  MutableImageView palmMap;
  uint8_t lowest = UINT8_MAX;
  int64_t weight = 0;
  int64_t moment = 0;

  void operator()(int x, int y, int64_t squaredDistance) {
    lowest = std::min(lowest, smoothness(x, y));
    const uint8_t value = palmMap(x, y) = std::min(palmMap(x, y), lowest);
    weight += value;
    moment += value * squaredDistance;
  }
};

}  // namespace

PalmRays CastPalmRays(ImageView smoothness, Size cell, PixelPosition centre) {
  PalmRays rays{Image(smoothness), EngineVector<double>(CountRays(smoothness.GetSize()))};
  ForEachRay(smoothness.GetSize(), [&](const Ray& ray) {
    const RayCast cast = WalkRay(ray, cell, centre, RayCast{smoothness, rays.palmMap});
    rays.profile[ray.index] =
        cast.weight > 0 ? std::sqrt(2 * static_cast<double>(cast.moment) / static_cast<double>(cast.weight))
                        : kNoRadius;
  });
  return rays;
}

Status TrimPalmRays(PalmRays& rays, Size cell, PixelPosition centre, ErrorRecord& error) {
  const auto [width, height] = rays.palmMap.GetSize();
  const double sigma = width * kSigmaPerWidth;
  if (sigma < 1) return Fail(kFile, ErrorCode::kNotPossible, error);
  const int halfWidth = Truncate(2 * sigma + 1);

  EngineVector<ProfileBlock> blocks = CalcBlockProfile(rays.profile);
  SmoothProfile(blocks, halfWidth, Square(sigma));
  const int middleOfLeft = height / 2;
  const int middleOfRight = 2 * height - height / 2 + width - 2;
  FindProfileCuts(blocks, middleOfLeft / kRaysPerBlock, middleOfRight / kRaysPerBlock, halfWidth / 2);
  ApplyProfileCuts(rays.palmMap, cell, centre, blocks);
  return kOk;
}

}  // namespace kel
