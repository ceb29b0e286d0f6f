#include "imaging/polyline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "imaging/digital_line.h"

namespace kel {
namespace {

constexpr SourceFile kFile{41};

/// A direction at angle θ is held as t = tan(θ / 2). That grows with θ over (−π, π) and needs only square
/// roots; the backward direction, where it is infinite, is held as the largest double of either sign.
constexpr double kEndless = std::numeric_limits<double>::max();

/// The directions from `lo` to `hi`. With hi < lo the range wraps through the backward direction.
struct DirectionCone {
  double lo = -kEndless;
  double hi = kEndless;

  bool Wrapped() const { return hi < lo; }
  bool Full() const { return lo == -kEndless && hi == kEndless; }
};

double HalfAngleTangent(double dx, double dy) {
  const double r = std::sqrt(dx * dx + dy * dy);
  if (dx >= 0) return dy / (dx + r);
  return dy == 0 ? -kEndless : (r - dx) / dy;
}

/// The directions of the lines from the anchor that pass within `d` of the point (dx, dy): θ ± φ with
/// sin φ = d / r. Empty when the point is so near that every line does.
std::optional<DirectionCone> ToleranceWedge(double dx, double dy, double d) {
  const double squaredDistance = dx * dx + dy * dy;
  if (squaredDistance < d * d || squaredDistance == 0) return std::nullopt;
  const double s = std::sqrt(squaredDistance - d * d);
  if (dx < 0) {
    const double lo = dy + d == 0 ? -kEndless : (s - dx) / (dy + d);
    if (dy - d == 0) return DirectionCone{lo, lo == -kEndless ? -kEndless : kEndless};
    return DirectionCone{lo, (s - dx) / (dy - d)};
  }
  const double a = dx + s;
  if (a != 0) return DirectionCone{(dy - d) / a, (dy + d) / a};
  return std::abs(dy + d) >= std::abs(dy - d) ? DirectionCone{0, kEndless} : DirectionCone{-kEndless, 0};
}

std::optional<DirectionCone> PlainCone(double lo, double hi) {
  if (lo > hi) return std::nullopt;
  return DirectionCone{lo, hi};
}

/// An overlap that falls into two pieces counts as none.
std::optional<DirectionCone> IntersectDirectionCone(DirectionCone cone, DirectionCone wedge) {
  const DirectionCone common{std::max(cone.lo, wedge.lo), std::min(cone.hi, wedge.hi)};
  if (cone.Wrapped() == wedge.Wrapped()) return cone.Wrapped() ? common : PlainCone(common.lo, common.hi);
  if (cone.Full()) return wedge;

  const DirectionCone plain = cone.Wrapped() ? wedge : cone;
  const DirectionCone wrapped = cone.Wrapped() ? cone : wedge;
  const bool meetsUpperPiece = plain.hi >= wrapped.lo;
  const bool meetsLowerPiece = plain.lo <= wrapped.hi;
  if (meetsUpperPiece == meetsLowerPiece) return std::nullopt;
  return meetsUpperPiece ? PlainCone(common.lo, plain.hi) : PlainCone(plain.lo, common.hi);
}

bool DirectionInCone(double t, DirectionCone cone) {
  if (cone.Wrapped()) return t >= cone.lo || t <= cone.hi;
  if (std::abs(t) == kEndless) return cone.lo == -kEndless || cone.hi == kEndless;
  return cone.lo <= t && t <= cone.hi;
}

/// The end of the longest piece from `anchor` along which some direction still suits every point.
size_t FindPolylineVertex(std::span<const Point> points, size_t anchor, double tolerance) {
  DirectionCone cone;
  for (size_t j = anchor + 1; j < points.size(); ++j) {
    const double dx = points[j].x - points[anchor].x;
    const double dy = points[j].y - points[anchor].y;
    const auto wedge = ToleranceWedge(dx, dy, tolerance);
    if (!wedge) continue;
    const auto narrowed = IntersectDirectionCone(cone, *wedge);
    if (j > anchor + 1 && !(narrowed && DirectionInCone(HalfAngleTangent(dx, dy), *narrowed))) return j - 1;
    cone = narrowed.value_or(cone);
  }
  return points.size() - 1;
}

template <typename Convert>
std::optional<SegmentList> ConvertList(const SegmentList& source, SegmentForm from, SegmentForm to,
                                       Convert convert, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (source.attr != from) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  SegmentList result = CopySegmentListHeader(source);
  result.attr = to;
  result.segment.reserve(source.segment.size());
  for (const Segment& segment : source.segment) {
    auto converted = convert(segment);
    if (!converted) return kFailed;
    result.segment.push_back(std::move(*converted));
  }
  return result;
}

}  // namespace

std::optional<Segment> SimplifySegment(const Segment& chain, double tolerance, ErrorRecord& error) {
  if (chain.point.empty() || tolerance <= 0) return chain;
  Segment polyline{.val = chain.val};
  if (!AddSegmentPoint(polyline, chain.point.front(), error)) return kFailed;
  for (size_t anchor = 0; anchor + 1 < chain.point.size();) {
    const size_t vertex = FindPolylineVertex(chain.point, anchor, tolerance);
    const bool moved = chain.point[vertex] != chain.point[anchor];
    if (moved && !AddSegmentPoint(polyline, chain.point[vertex], error)) return kFailed;
    anchor = vertex;
  }
  return polyline;
}

std::optional<SegmentList> SimplifySegmentList(const SegmentList& chains, double tolerance,
                                               ErrorRecord& error) {
  const auto simplify = [&](const Segment& chain) { return SimplifySegment(chain, tolerance, error); };
  return ConvertList(chains, SegmentForm::kDense, SegmentForm::kPolyline, simplify, error);
}

Status AppendLinePoints(Point from, Point to, Segment& segment, ErrorRecord& error) {
  const DigitalLine line(from, to);
  for (int step = 1; step <= line.Steps(); ++step) {
    if (!AddSegmentPoint(segment, line.At(step), error)) return kFailed;
  }
  return kOk;
}

std::optional<Segment> DensifySegment(const Segment& polyline, ErrorRecord& error) {
  const std::span<const Point> vertices = polyline.point;
  Segment chain{.val = polyline.val};
  if (vertices.empty()) return chain;

  // The chain grows point by point, so that it has the slots that a stored chain records.
  if (!AddSegmentPoint(chain, vertices.front(), error)) return kFailed;
  for (size_t i = 1; i < vertices.size(); ++i) {
    if (!AppendLinePoints(vertices[i - 1], vertices[i], chain, error)) return kFailed;
  }
  return chain;
}

std::optional<SegmentList> DensifySegmentList(const SegmentList& polylines, ErrorRecord& error) {
  const auto densify = [&](const Segment& polyline) { return DensifySegment(polyline, error); };
  return ConvertList(polylines, SegmentForm::kPolyline, SegmentForm::kDense, densify, error);
}

}  // namespace kel
