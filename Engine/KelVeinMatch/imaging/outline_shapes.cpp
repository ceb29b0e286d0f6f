#include "imaging/outline_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/numeric.h"
#include "imaging/contours.h"
#include "imaging/distance_transform.h"

namespace kel {
namespace {

constexpr SourceFile kFile{64};
constexpr int kMinSide = 3;
constexpr size_t kMinCorners = 3;

bool TooSmall(Size size) { return size.width < kMinSide || size.height < kMinSide; }

/// Positive when `b` lies clockwise of `a` on the screen, as seen from `origin`.
int64_t Cross(PixelPosition origin, PixelPosition a, PixelPosition b) {
  return int64_t{a.x - origin.x} * (b.y - origin.y) - int64_t{a.y - origin.y} * (b.x - origin.x);
}

int64_t SquaredDistance(PixelPosition a, PixelPosition b) {
  return Square<int64_t>(a.x - b.x) + Square<int64_t>(a.y - b.y);
}

enum class Keep { kNearest, kFarthest };

/// One point of every ray from `centre`, clockwise; the ray to the west comes first.
Outline SortAround(std::span<const PixelPosition> points, PixelPosition centre, Keep keep) {
  const auto secondHalf = [centre](PixelPosition p) {
    return std::pair(p.y, p.x) > std::pair(centre.y, centre.x);
  };
  const auto sameRay = [&](PixelPosition a, PixelPosition b) {
    return secondHalf(a) == secondHalf(b) && Cross(centre, a, b) == 0;
  };
  Outline sorted(points.begin(), points.end());
  std::erase(sorted, centre);
  std::ranges::sort(sorted, [&](PixelPosition a, PixelPosition b) {
    if (secondHalf(a) != secondHalf(b)) return secondHalf(b);
    if (!sameRay(a, b)) return Cross(centre, a, b) > 0;
    if (keep == Keep::kFarthest) std::swap(a, b);
    return SquaredDistance(a, centre) < SquaredDistance(b, centre);
  });
  sorted.erase(std::unique(sorted.begin(), sorted.end(), sameRay), sorted.end());
  return sorted;
}

/// Keeps the points whose parabolas r + (R / 2) (θ - their angle)² form the lower envelope. The points run
/// clockwise from the nearest one, whose radius is R.
Outline KeepInnerEnvelope(const Outline& points, PixelPosition centre) {
  struct Sample {
    PixelPosition point;
    double angle;
    double radius;
    double start = 0;  ///< The angle from which its parabola is the lowest.
  };
  const auto toPolar = [centre](PixelPosition p) {
    return Sample{p, std::atan2(p.y - centre.y, p.x - centre.x),
                  std::sqrt(static_cast<double>(SquaredDistance(p, centre)))};
  };
  const Sample nearest = toPolar(points.front());

  EngineVector<Sample> envelope{{nearest.point, 0, nearest.radius}};
  for (size_t i = 1; i <= points.size(); ++i) {
    Sample next = toPolar(points[i % points.size()]);  // The nearest point once more closes the outline.
    next.angle -= nearest.angle;
    if (next.angle <= 0) next.angle += 2 * kPi;
    while (true) {
      const Sample& top = envelope.back();
      const double shift = (next.radius - top.radius) * (2 / nearest.radius) / (next.angle - top.angle);
      next.start = (shift + top.angle + next.angle) / 2;
      if (envelope.size() < 2 || next.start >= top.start) break;
      envelope.pop_back();
    }
    envelope.push_back(next);
  }
  envelope.pop_back();

  Outline kept(envelope.size());
  std::ranges::transform(envelope, kept.begin(), &Sample::point);
  return kept;
}

void FillTriangle(MutableImageView mask, const std::array<PixelPosition, 3>& corners) {
  const auto [top, bottom] = std::minmax({corners[0].y, corners[1].y, corners[2].y});
  for (int y = std::max(top, 0); y <= std::min(bottom, mask.Height() - 1); ++y) {
    double left = mask.Width();
    double right = -1;
    for (size_t i = 0; i < corners.size(); ++i) {
      const PixelPosition from = corners[i];
      const PixelPosition to = corners[(i + 1) % corners.size()];
      if (y < std::min(from.y, to.y) || y > std::max(from.y, to.y)) continue;
      // A horizontal edge gives its start here; its end is the start of the next edge.
      const double x =
          y == from.y ? from.x : from.x + static_cast<double>(to.x - from.x) * (y - from.y) / (to.y - from.y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
    const int last = std::min(Floor(right), mask.Width() - 1);
    for (int x = std::max(Ceil(left), 0); x <= last; ++x) mask(x, y) = kMaskSet;
  }
}

}  // namespace

Outline ConvexHull(std::span<const PixelPosition> points) {
  if (points.empty()) return {};
  const PixelPosition pivot =
      std::ranges::min(points, {}, [](PixelPosition p) { return std::pair(p.y, -p.x); });

  // Graham's scan. Seen from the pivot, a point to the west is the last corner, not the first.
  Outline sorted = SortAround(points, pivot, Keep::kFarthest);
  if (!sorted.empty() && sorted.front().y == pivot.y) std::ranges::rotate(sorted, sorted.begin() + 1);
  Outline hull{pivot};
  for (const PixelPosition point : sorted) {
    while (hull.size() >= 2 && Cross(hull[hull.size() - 2], hull.back(), point) <= 0) hull.pop_back();
    hull.push_back(point);
  }
  return hull;
}

std::optional<Outline> LongestOutline(ImageView mask, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (TooSmall(mask.GetSize())) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const auto outlines = TraceContours(mask, error);
  if (!outlines) return kFailed;

  Outline result;
  if (outlines->segment.empty()) return result;
  const auto longest =
      std::ranges::max_element(outlines->segment, {}, [](const Segment& s) { return s.point.size(); });
  result.reserve(longest->point.size());
  for (const Point point : longest->point) result.push_back({point.x, point.y});
  return result;
}

std::optional<PixelPosition> FindDeepestPoint(ImageView mask, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (TooSmall(mask.GetSize())) return Fail(kFile, ErrorCode::kInvalidArgument, error);

  Plane<uint32_t> depths({mask.Width() + 2, mask.Height() + 2});
  for (int y = 0; y < mask.Height(); ++y) std::ranges::copy(mask.Row(y), depths.Row(y + 1).begin() + 1);
  if (!CalcDistanceTransform(depths, error)) return kFailed;

  PixelPosition deepest;
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      if (depths(x + 1, y + 1) > depths(deepest.x + 1, deepest.y + 1)) deepest = {x, y};
    }
  }
  return deepest;
}

std::optional<StarShape> StarOutline(std::span<const PixelPosition> points, PixelPosition centre,
                                     ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (points.size() < kMinCorners) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  Outline sorted = SortAround(points, centre, Keep::kNearest);
  if (sorted.size() < kMinCorners) return Fail(kFile, ErrorCode::kStepFailed, error);

  const auto squaredRadius = [centre](PixelPosition p) { return SquaredDistance(p, centre); };
  std::ranges::rotate(sorted, std::ranges::min_element(sorted, {}, squaredRadius));
  StarShape star{KeepInnerEnvelope(sorted, centre),
                 Round(std::sqrt(static_cast<double>(squaredRadius(sorted.front()))))};
  if (star.outline.size() < kMinCorners) return Fail(kFile, ErrorCode::kStepFailed, error);
  return star;
}

Status DrawStarPolygon(MutableImageView mask, std::span<const PixelPosition> outline, PixelPosition centre,
                       ErrorRecord& error) {
  if (TooSmall(mask.GetSize()) || outline.size() < kMinCorners) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  for (size_t i = 0; i < outline.size(); ++i) {
    FillTriangle(mask, {centre, outline[i], outline[(i + 1) % outline.size()]});
  }
  return kOk;
}

}  // namespace kel
