/*
 * Turns a traced skeleton into a ranked, scaled list of veins. `SelectVeinSegments` has
 * `ScoreSegment` judge each traced segment, sorts the index and score pairs, drops the weak ones,
 * and copies what remains. The order matters: weakness and the final value are both relative to
 * the first entry after sorting. The skeleton itself is not modified.
 */
#include "capture/veins/segment_selection.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

/// Score units per unit of line strength.
constexpr double kScoreGain = 256;
/// A segment this many times weaker than the best is dropped.
constexpr int kScoreRange = 256;
// 64-bit, so that multiplying an `int` score by it cannot overflow.
constexpr int64_t kBestValue = 255;

struct SegmentScore {
  size_t index;
  int score;
};

// The index breaks ties, as the sort is not stable and equal scores would otherwise come out in no
// fixed order.
bool CompareSegmentScores(const SegmentScore& a, const SegmentScore& b) {
  return a.score != b.score ? a.score > b.score : a.index < b.index;
}

/// The less a segment is attached to others, the longer it must be to count as more than noise.
bool IsLongEnough(const Segment& segment, ImageView pointClass, const SegmentSelectionParams& params) {
  const auto points = std::ssize(segment.point);
  if (segment.point.empty() || points < params.minimumPoints) return false;
  const Point first = segment.point.front();
  const Point last = segment.point.back();
  if (!pointClass.Contains(first.x, first.y) || !pointClass.Contains(last.x, last.y)) return false;

  // Two loose ends sum to 2 and must meet both larger minimums; 1 + 2 = 3 needs
  // `minimumPointsWeakEnds`. From 4 on, such as a loose end at a branch point (1 + 3),
  // `minimumPoints` is enough.
  const int ends = pointClass(first.x, first.y) + pointClass(last.x, last.y);
  if (ends <= kEndPoint + kEndPoint && points < params.minimumPointsLooseEnds) return false;
  return ends > kEndPoint + kLinePoint || points >= params.minimumPointsWeakEnds;
}

/// Whether a step to a neighbour lies within 45 degrees of the line (c, s): the two doubled-angle vectors
/// then have a positive dot product.
bool FollowsLine(Point from, Point to, int c, int s) {
  const int dx = to.x - from.x;
  const int dy = to.y - from.y;
  // Step (1, 1) doubles to (0, 2), so it follows the line when s > 0; (-1, -1) gives the same. At
  // exactly 45 degrees the product is 0 and the step does not count.
  return std::abs(dx) <= 1 && std::abs(dy) <= 1 && (dx * dx - dy * dy) * c + 2 * dx * dy * s > 0;
}

SegmentList CopySelectedSegments(const SegmentList& traced, const EngineVector<SegmentScore>& sorted) {
  SegmentList selected = CopySegmentListHeader(traced);
  selected.segment.reserve(sorted.size());
  for (const auto& [index, score] : sorted) {
    // Rounds down: with a best score of 2560, a score of 1280 becomes 127 and a score of 10
    // becomes 0. The caller has ruled out a best score of 0.
    const auto value = static_cast<uint8_t>(score * kBestValue / sorted.front().score);
    selected.segment.push_back({value, traced.segment[index].point});
  }
  return selected;
}

}  // namespace

std::optional<int> ScoreSegment(const Segment& segment, LineFieldView field, ImageView pointClass,
                                const SegmentSelectionParams& params) {
  if (!IsLongEnough(segment, pointClass, params)) return std::nullopt;
  // Cannot wrap around, since `IsLongEnough` refuses an empty segment.
  const size_t steps = segment.point.size() - 1;
  int score = 0;
  int alignedSteps = 0;
  for (size_t k = 0; k < steps; ++k) {
    const Point point = segment.point[k];
    if (!field.Contains(point.x, point.y)) return std::nullopt;
    const int c = Truncate(kScoreGain * field(point.x, point.y).c);
    const int s = Truncate(kScoreGain * field(point.x, point.y).s);
    score = std::max(score, std::abs(c) + std::abs(s));
    if (FollowsLine(point, segment.point[k + 1], c, s)) ++alignedSteps;
  }
  if (alignedSteps < Truncate(static_cast<double>(steps) * params.alignedStepFraction)) return std::nullopt;
  return score;
}

std::optional<SegmentList> SelectVeinSegments(const Skeleton& skeleton, LineFieldView field,
                                              const SegmentSelectionParams& params) {
  const auto& traced = skeleton.segments.segment;
  EngineVector<SegmentScore> scores;
  scores.reserve(traced.size());
  for (size_t i = 0; i < traced.size(); ++i) {
    if (const auto score = ScoreSegment(traced[i], field, skeleton.pointClass, params)) {
      scores.push_back({i, *score});
    }
  }
  std::ranges::sort(scores, CompareSegmentScores);
  if (scores.empty() || scores.front().score <= 0) return std::nullopt;

  // A best score below 256 makes this 0, and then nothing is dropped.
  const int weakest = scores.front().score / kScoreRange;
  std::erase_if(scores, [weakest](const SegmentScore& entry) { return entry.score < weakest; });
  if (std::ssize(scores) < params.minimumSegmentCount) return std::nullopt;
  return CopySelectedSegments(skeleton.segments, scores);
}

}  // namespace kel
