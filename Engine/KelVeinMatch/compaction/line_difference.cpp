#include "compaction/line_difference.h"

#include <algorithm>
#include <utility>

#include "imaging/segment_linking.h"
#include "template/mask_page.h"

namespace kel {
namespace {

constexpr SourceFile kFile{31};

/// A reference run is retained when this many of its points are seen again, and at least half of them.
constexpr size_t kMinSeenPoints = 4;

/// Per listed point of the record, the first run that passes through it; none for a point inside the mask.
using PointTable = EngineVector<std::optional<size_t>>;

PointTable BuildReferencePointTable(const MatchRecord& reference, const SegmentList& runs) {
  PointTable table(reference.points.size());
  for (size_t run = 0; run < runs.segment.size(); ++run) {
    for (const Point point : runs.segment[run].point) {
      const SeedCell* listed = reference.FindNear({point.x, point.y}, 0);
      if (listed != nullptr && !table[listed->index]) table[listed->index] = run;
    }
  }
  return table;
}

/// Relates the points of a capture to the runs of the reference.
class Explanation {
 public:
  Explanation(const SegmentList& lines, const MatchRecord& reference, const SegmentList& runs, int level)
      : reference_(reference),
        limit_(level * kSeedDistanceScale),
        runOf_(BuildReferencePointTable(reference, runs)) {
    const auto seen = CountSeenPoints(lines, runs.segment.size());
    for (size_t run = 0; run < seen.size(); ++run) {
      retained_.push_back(seen[run] >= std::max(kMinSeenPoints, runs.segment[run].point.size() / 2));
    }
  }

  bool Explains(Point point) const {
    const auto nearest = FindNearest(point);
    return nearest && retained_[*runOf_[*nearest]];
  }

  EngineVector<uint16_t> SelectDeletedSegments() const {
    EngineVector<uint16_t> deleted;
    for (size_t run = 0; run < retained_.size(); ++run) {
      if (!retained_[run]) deleted.push_back(static_cast<uint16_t>(run));
    }
    return deleted;
  }

 private:
  /// The nearest listed point, if it is within reach and on a run.
  std::optional<size_t> FindNearest(Point point) const {
    const SeedCell* cell = reference_.FindNear({point.x, point.y}, limit_);
    if (cell == nullptr || cell->index >= runOf_.size() || !runOf_[cell->index]) return std::nullopt;
    return cell->index;
  }

  /// Per run, how many of its points are the nearest to some point of `lines`.
  EngineVector<size_t> CountSeenPoints(const SegmentList& lines, size_t runCount) const {
    EngineVector<size_t> counts(runCount);
    EngineVector<bool> seen(runOf_.size());
    for (const Segment& line : lines.segment) {
      for (const Point point : line.point) {
        const auto nearest = FindNearest(point);
        if (!nearest || seen[*nearest]) continue;
        seen[*nearest] = true;
        ++counts[*runOf_[*nearest]];
      }
    }
    return counts;
  }

  const MatchRecord& reference_;
  int limit_;
  PointTable runOf_;
  EngineVector<bool> retained_;
};

Status CollectNewLines(const SegmentList& lines, const Explanation& explanation, ImageView mask,
                       SegmentList& added, ErrorRecord& error) {
  const auto leftOut = [&](Point point) {
    return explanation.Explains(point) || (mask.Contains(point.x, point.y) && mask(point.x, point.y) != 0);
  };
  return AppendRunsOutside(lines, leftOut, added, error);
}

}  // namespace

std::optional<LineDifference> CodeDiffLines(const SegmentList& lines, const MatchRecord& reference,
                                            ImageView mask, int level, ErrorRecord& error) {
  if (reference.points.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const auto runs = mask.Empty() ? reference.veinLines : CutSegmentsByMask(mask, reference.veinLines, error);
  if (!runs) return kFailed;

  const Explanation explanation(lines, reference, *runs, level);
  LineDifference difference{CopySegmentListHeader(reference.veinLines), explanation.SelectDeletedSegments()};
  if (!CollectNewLines(lines, explanation, mask, difference.added, error) ||
      !LinkSegmentEnds(level, difference.added, error)) {
    return kFailed;
  }
  return difference;
}

}  // namespace kel
