#include "matching/moment_grid.h"

#include <algorithm>
#include <limits>
#include <span>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{69};

EngineVector<Vec2> NormalisedPoints(const SegmentList& lines) {
  EngineVector<Vec2> points;
  points.reserve(CountPoints(lines));
  for (const Segment& line : lines.segment) {
    for (const Point p : line.point) points.push_back(Normalise(p.x, p.y, lines.size));
  }
  return points;
}

MomentSample SampleAround(std::span<const Vec2> points, Vec2 centre, double squaredRadius) {
  double count = 0;
  Vec2 sum;
  double uu = 0;
  double uv = 0;
  double vv = 0;
  for (const auto [u, v] : points) {
    if (Square(u - centre.x) + Square(v - centre.y) >= squaredRadius) continue;
    ++count;
    sum.x += u;
    sum.y += v;
    uu += u * u;
    uv += u * v;
    vv += v * v;
  }
  if (count == 0) return {};
  const Vec2 mean = {sum.x / count, sum.y / count};
  return {.mean = mean,
          .m00 = std::max(0.0, uu / count - mean.x * mean.x),
          .m01 = uv / count - mean.x * mean.y,
          .m11 = std::max(0.0, vv / count - mean.y * mean.y)};
}

}  // namespace

std::optional<MomentGrid> BuildMomentGrid(const SegmentList& veinLines, const MomentGridSetting& setting,
                                          ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (veinLines.segment.size() < 2 || Size(veinLines.size).Area() == 0) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  if (setting.halfCount < 0) return Fail(kFile, ErrorCode::kNotPossible, error);

  const auto points = NormalisedPoints(veinLines);
  const MomentSample overall = SampleAround(points, {}, std::numeric_limits<double>::infinity());
  const double squaredRadius = (overall.m00 + overall.m11) * Square(setting.radiusFactor);
  MomentGrid grid = {overall};
  for (int row = -setting.halfCount; row <= setting.halfCount; ++row) {
    for (int column = -setting.halfCount; column <= setting.halfCount; ++column) {
      const Vec2 centre = {overall.mean.x + column * setting.step, overall.mean.y + row * setting.step};
      grid.push_back(SampleAround(points, centre, squaredRadius));
    }
  }
  return grid;
}

}  // namespace kel
