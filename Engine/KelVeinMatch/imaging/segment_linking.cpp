#include "imaging/segment_linking.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/numeric.h"
#include "imaging/bucket_grid.h"
#include "imaging/digital_line.h"

namespace kel {
namespace {

constexpr SourceFile kFile{44};

constexpr size_t kMaxJoinedPoints = std::numeric_limits<uint16_t>::max();
constexpr int kMinTolerance = 2;
constexpr std::array kBothEnds{SegmentEnd::kFirst, SegmentEnd::kLast};

/// The agreement of two segments that continue each other in a straight line, and of two at 45°.
constexpr int kFullAgreement = 256;
constexpr int kBridgeAgreement = 128;

SegmentEnd Opposite(SegmentEnd end) {
  return end == SegmentEnd::kFirst ? SegmentEnd::kLast : SegmentEnd::kFirst;
}

Point EndPoint(const Segment& segment, SegmentEnd end) {
  return end == SegmentEnd::kFirst ? segment.point.front() : segment.point.back();
}

bool HasTwoEnds(const Segment& segment) { return segment.point.size() >= 2; }

/// 256 cos² of the angle between u and w, with the sign of the cosine. Neither may be zero.
int Agreement(Point uHead, Point uTail, Point wHead, Point wTail) {
  const int64_t dot = (uHead.x - uTail.x) * (wHead.x - wTail.x) + (uHead.y - uTail.y) * (wHead.y - wTail.y);
  const int64_t lengths = int64_t{SquaredDistance(uHead, uTail)} * SquaredDistance(wHead, wTail);
  return static_cast<int>(kFullAgreement * dot * std::abs(dot) / lengths);
}

/// A segment end as the grid holds it. It is tagged with which end it is, not with its point index, so that
/// it stays valid while the segment grows at the other end.
struct FiledEnd {
  Point position;
  size_t segment = 0;
  SegmentEnd end = SegmentEnd::kFirst;

  static FiledEnd Of(const SegmentList& list, size_t segment, SegmentEnd end) {
    return {EndPoint(list.segment[segment], end), segment, end};
  }
  static FiledEnd From(const BucketPoint& point) {
    return {point.position, static_cast<size_t>(point.segment), static_cast<SegmentEnd>(point.index)};
  }
  operator BucketPoint() const { return {position, static_cast<int>(segment), static_cast<int>(end)}; }
};

void FileEnds(const SegmentList& list, size_t segment, BucketGrid& grid) {
  for (const SegmentEnd end : kBothEnds) grid.InsertBucketPoint(FiledEnd::Of(list, segment, end));
}

/// Holds both ends of every segment of two or more points, as far as they lie in the list's image.
std::optional<BucketGrid> BuildEndPointGrid(int tolerance, const SegmentList& list, ErrorRecord& error) {
  const int cellSide = 2 * std::min(tolerance, std::numeric_limits<int>::max() / 2);
  auto grid = CreateBucketGrid(list.size, {cellSide, cellSide}, error);
  if (!grid) return kFailed;
  for (size_t k = 0; k < list.segment.size(); ++k) {
    if (HasTwoEnds(list.segment[k])) FileEnds(list, k, *grid);
  }
  return grid;
}

int CountEndsAt(Point position, const BucketGrid& grid) {
  return grid.CountBucketPoints(position, BucketMetric::kChessboard, 0);
}

/// Whether some segment runs from `a` to `b`.
bool FindJoiningSegment(Point a, Point b, const BucketGrid& grid, const SegmentList& list) {
  BucketSearch search = grid.BeginBucketSearch(a, BucketMetric::kChessboard, 0);
  while (const auto found = search.NextBucketPoint()) {
    const FiledEnd filed = FiledEnd::From(*found);
    if (EndPoint(list.segment[filed.segment], Opposite(filed.end)) == b) return true;
  }
  return false;
}

struct Partner {
  FiledEnd filed;
  int squaredGap = 0;
  int agreement = 0;
};

/// The nearest end of another segment that points at `own`; of equally near ones, the best aligned.
std::optional<Partner> FindPartner(const FiledEnd& own, int tolerance, const BucketGrid& grid,
                                   const SegmentList& list) {
  const Point ownFarEnd = EndPoint(list.segment[own.segment], Opposite(own.end));
  if (ownFarEnd == own.position) return std::nullopt;

  std::optional<Partner> best;
  BucketSearch search = grid.BeginBucketSearch(own.position, BucketMetric::kChessboard, tolerance);
  while (const auto found = search.NextBucketPoint()) {
    const FiledEnd other = FiledEnd::From(*found);
    if (other.segment == own.segment || other.position == own.position) continue;
    const Point farEnd = EndPoint(list.segment[other.segment], Opposite(other.end));
    const int squaredGap = SquaredDistance(other.position, own.position);
    if (farEnd == other.position || SquaredDistance(farEnd, own.position) < squaredGap) continue;

    const int agreement = Agreement(ownFarEnd, own.position, other.position, farEnd);
    if (!best || squaredGap < best->squaredGap ||
        (squaredGap == best->squaredGap && agreement > best->agreement)) {
      best = Partner{other, squaredGap, agreement};
    }
  }
  return best;
}

/// A loose partner end is drawn over to `own`. One that other segments share must stay, and gets a bridge.
Status ConnectSegmentEnd(const FiledEnd& own, const Partner& partner, BucketGrid& grid, SegmentList& list,
                         ErrorRecord& error) {
  const FiledEnd& other = partner.filed;
  if (CountEndsAt(other.position, grid) == 1) {
    if (!ExtendSegmentToPoint(other.end, own.position, list.segment[other.segment], error)) return kFailed;
    grid.RemoveBucketPoint(other);
    grid.InsertBucketPoint(FiledEnd::Of(list, other.segment, other.end));
  } else if (partner.agreement > kBridgeAgreement) {
    if (!AddLineSegment(own.position, other.position, list, error)) return kFailed;
    list.segment.back().val = std::max(list.segment[own.segment].val, list.segment[other.segment].val);
    FileEnds(list, list.segment.size() - 1, grid);
  }
  return kOk;
}

Status LinkSegmentEnd(const FiledEnd& own, int tolerance, BucketGrid& grid, SegmentList& list,
                      ErrorRecord& error) {
  const auto partner = FindPartner(own, tolerance, grid, list);
  if (!partner || FindJoiningSegment(partner->filed.position, own.position, grid, list)) return kOk;
  return ConnectSegmentEnd(own, *partner, grid, list, error);
}

Status CloseGaps(int tolerance, BucketGrid& grid, SegmentList& list, ErrorRecord& error) {
  // The list grows meanwhile: bridges get their turn too.
  for (size_t k = 0; k < list.segment.size(); ++k) {
    if (!HasTwoEnds(list.segment[k])) continue;
    for (const SegmentEnd end : kBothEnds) {
      if (!LinkSegmentEnd(FiledEnd::Of(list, k, end), tolerance, grid, list, error)) return kFailed;
    }
  }
  return kOk;
}

/// A short segment with a free end goes, unless its other end continues exactly one other segment.
void DropLooseShortSegments(int tolerance, const BucketGrid& grid, SegmentList& list) {
  std::erase_if(list.segment, [&](const Segment& segment) {
    if (!HasTwoEnds(segment)) return true;
    if (std::cmp_greater(segment.point.size(), tolerance)) return false;
    const int atFirst = CountEndsAt(segment.point.front(), grid);
    const int atLast = CountEndsAt(segment.point.back(), grid);
    return std::min(atFirst, atLast) == 1 && std::max(atFirst, atLast) != 2;
  });
}

/// Where exactly one other segment ends at `own`, takes over its points and leaves it empty.
Status MergeAtEnd(const FiledEnd& own, BucketGrid& grid, SegmentList& list, ErrorRecord& error) {
  if (CountEndsAt(own.position, grid) != 2) return kOk;
  BucketSearch search = grid.BeginBucketSearch(own.position, BucketMetric::kChessboard, 0);
  while (const auto found = search.NextBucketPoint()) {
    const FiledEnd other = FiledEnd::From(*found);
    if (other.segment == own.segment) continue;

    Segment& merged = list.segment[other.segment];
    if (!JoinSegmentPoints(list.segment[own.segment], own.end, merged, other.end, 1, error)) return kFailed;
    grid.RemoveBucketPoint(own);
    grid.RemoveBucketPoint(other);
    grid.RemoveBucketPoint(FiledEnd::Of(list, other.segment, Opposite(other.end)));
    grid.InsertBucketPoint(FiledEnd::Of(list, own.segment, own.end));
    merged.point.clear();
    break;
  }
  return kOk;
}

Status MergeTouchingSegments(BucketGrid& grid, SegmentList& list, ErrorRecord& error) {
  for (size_t k = 0; k < list.segment.size(); ++k) {
    if (!HasTwoEnds(list.segment[k])) continue;
    for (const SegmentEnd end : kBothEnds) {
      if (!MergeAtEnd(FiledEnd::Of(list, k, end), grid, list, error)) return kFailed;
    }
  }
  std::erase_if(list.segment, [](const Segment& segment) { return segment.point.empty(); });
  return kOk;
}

/// Lets `append` add points behind the given end, by turning the segment round while that is its first.
template <typename Append>
Status GrowAtEnd(Segment& segment, SegmentEnd end, size_t added, Append append, ErrorRecord& error) {
  if (segment.point.size() + added > kMaxJoinedPoints) return Fail(kFile, ErrorCode::kNotPossible, error);
  const bool turned = end == SegmentEnd::kFirst && HasTwoEnds(segment);
  if (turned) std::ranges::reverse(segment.point);
  append(segment.point);
  if (turned) std::ranges::reverse(segment.point);
  return kOk;
}

}  // namespace

std::optional<LinkResult> LinkSegmentEnds(int tolerance, SegmentList& list, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (tolerance < 0) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  if (tolerance < kMinTolerance || list.segment.empty()) return LinkResult::kLinked;

  auto grid = BuildEndPointGrid(tolerance, list, error);
  if (!grid || !CloseGaps(tolerance, *grid, list, error)) return kFailed;
  DropLooseShortSegments(tolerance, *grid, list);
  if (list.segment.empty()) return LinkResult::kNothingLeft;

  grid = BuildEndPointGrid(tolerance, list, error);
  if (!grid || !MergeTouchingSegments(*grid, list, error)) return kFailed;
  return LinkResult::kLinked;
}

Status ExtendSegmentToPoint(SegmentEnd end, Point target, Segment& segment, ErrorRecord& error) {
  if (segment.point.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const DigitalLine line(EndPoint(segment, end), target);
  const auto appendLine = [&](EngineVector<Point>& points) {
    for (int step = 1; step <= line.Steps(); ++step) points.push_back(line.At(step));
  };
  return GrowAtEnd(segment, end, line.Steps(), appendLine, error);
}

Status AddLineSegment(Point from, Point to, SegmentList& list, ErrorRecord& error) {
  Segment line{.point = {from}};
  if (!ExtendSegmentToPoint(SegmentEnd::kLast, to, line, error)) return kFailed;
  return AddSegment(list, std::move(line), error);
}

Status JoinSegmentPoints(Segment& segment, SegmentEnd end, const Segment& other, SegmentEnd otherEnd,
                         size_t skip, ErrorRecord& error) {
  if (segment.point.empty() || other.point.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  if (skip >= other.point.size()) return kOk;
  const auto appendOther = [&](EngineVector<Point>& points) {
    if (otherEnd == SegmentEnd::kFirst) {
      points.insert(points.end(), other.point.begin() + static_cast<ptrdiff_t>(skip), other.point.end());
    } else {
      points.insert(points.end(), other.point.rbegin() + static_cast<ptrdiff_t>(skip), other.point.rend());
    }
  };
  return GrowAtEnd(segment, end, other.point.size() - skip, appendOther, error);
}

}  // namespace kel
