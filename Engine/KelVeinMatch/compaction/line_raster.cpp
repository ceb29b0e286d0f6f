/*
 * Carries lines from one image into the frame of another and draws them anew. MapFirstOntoSecond
 * builds the mapping from a match; RasterizeSegmentList sends each point through MapPoint and
 * links the results, filling small gaps and splitting a line at wide ones.
 */
#include "compaction/line_raster.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/segment_linking.h"
#include "matching/match_record.h"

namespace kel {
namespace {

constexpr SourceFile kFile{48};

Size Reduce(Size size, int scale) { return {size.width / scale, size.height / scale}; }

std::optional<Point> MapPoint(Point point, const LineMapping& mapping, Size grid) {
  auto mapped = ApplyFixedTransform({point.x / mapping.scale, point.y / mapping.scale}, mapping.transform);
  // Tested before the displacement lookup, which needs a position on the grid, and again after the
  // shift, which can lead off it.
  if (!mapped || !grid.Contains(mapped->x, mapped->y)) return std::nullopt;
  if (mapping.displacements) {
    const Displacement shift = (*mapping.displacements)[FieldIndex(grid, mapped->x, mapped->y)];
    mapped = PixelPosition{mapped->x + shift.dx, mapped->y + shift.dy};
    if (!grid.Contains(mapped->x, mapped->y)) return std::nullopt;
  }
  return Point{static_cast<uint8_t>(mapped->x), static_cast<uint8_t>(mapped->y)};
}

int ChessboardDistance(Point a, Point b) { return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)); }

}  // namespace

std::optional<LineMapping> MapFirstOntoSecond(const MatchResult& match, Size first, Size second) {
  // Worked out on the reduced sizes, because MapPoint divides by the scale before it applies the
  // transform.
  const auto transform =
      MakeInverseFixedTransform(Reduce(second, match.scale), Reduce(first, match.scale), match.transform);
  if (!transform) return std::nullopt;
  return LineMapping{*transform, match.displacementField, match.scale};
}

std::optional<SegmentList> RasterizeSegmentList(const SegmentList& source, SegmentList header,
                                                const LineMapping& mapping, int tolerance,
                                                ErrorRecord& error) {
  const StageScope stage(kFile, error);
  // Must come before Reduce, which divides by the scale.
  if (mapping.scale < 1 || tolerance < 0 || tolerance > UINT8_MAX) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  const Size reduced = Reduce(header.size, mapping.scale);
  // Capped at `kPointRange` so that the coordinates fit the bytes of a Point.
  const Size grid{std::min(reduced.width, kPointRange), std::min(reduced.height, kPointRange)};

  SegmentList lines = std::move(header);
  for (const Segment& segment : source.segment) {
    std::optional<Point> previous;
    for (const Point point : segment.point) {
      const auto mapped = MapPoint(point, mapping, grid);
      // A dropped point leaves `previous` as it was, so a line can continue across it if the next
      // point is near enough.
      if (!mapped || mapped == previous) continue;
      // `previous` is set only once this segment has added a line, so `back()` is that line. With
      // tolerance 4, going from (10, 10) to (14, 12) is a distance of 4 and extends it; (15, 12)
      // starts a new line with the same value.
      const Status added = previous && ChessboardDistance(*mapped, *previous) <= tolerance
                               ? ExtendSegmentToPoint(SegmentEnd::kLast, *mapped, lines.segment.back(), error)
                               : AddSegment(lines, {segment.val, {*mapped}}, error);
      if (!added) return Fail(kFile, ErrorCode::kStepFailed, error);
      previous = mapped;
    }
  }
  return lines;
}

}  // namespace kel
