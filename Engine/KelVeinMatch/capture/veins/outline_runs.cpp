/*
 * Looks up each point of the longest outline in the edge mask and starts a new run wherever the
 * answer changes, in point order.
 */
#include "capture/veins/outline_runs.h"

#include <algorithm>
#include <utility>

namespace kel {
namespace {

constexpr SourceFile kFile{54};

EngineVector<Segment> SplitOutlineRuns(const Segment& outline, ImageView edgeMask) {
  EngineVector<Segment> runs;
  for (const Point point : outline.point) {
    // A point outside the mask counts as image edge, and the bounds test has to come first to keep
    // the lookup inside.
    const bool offEdge = edgeMask.Contains(point.x, point.y) && edgeMask(point.x, point.y) == 0;
    const uint8_t kind = offEdge ? kHandBorderRun : kImageEdgeRun;
    if (runs.empty() || runs.back().val != kind) runs.push_back({.val = kind});
    runs.back().point.push_back(point);
  }
  return runs;
}

}  // namespace

std::optional<SegmentList> SplitOutlineByEdge(SegmentList& outlines, ImageView edgeMask, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (CountPoints(outlines) == 0) return Fail(kFile, ErrorCode::kNotPossible, error);
  const auto longest = std::ranges::max_element(outlines.segment, {},
                                                [](const Segment& outline) { return outline.point.size(); });

  SegmentList runs = CopySegmentListHeader(outlines);
  runs.segment = SplitOutlineRuns(*longest, edgeMask);
  if (runs.segment.size() > 1) return runs;

  // `longest` points into `outlines`, so its outline moves to the front before the resize drops
  // the rest.
  std::iter_swap(outlines.segment.begin(), longest);
  outlines.segment.resize(1);
  return outlines;
}

}  // namespace kel
