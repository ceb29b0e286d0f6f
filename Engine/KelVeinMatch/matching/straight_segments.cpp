/*
 * Breaks each vein line into chords and measures how far apart the chords lie. One `LineSplitter`
 * per line does the whole recursive split in its constructor, and `ApproximateLineSegments` joins
 * neighbouring breaks into segments. `CalcSegmentSpread` reduces the distances between mid points
 * to a mean and a variance.
 */
#include "matching/straight_segments.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr size_t kMaxSegmentsPerLine = 32;
constexpr int kMinSplitSpan = 8;

/// Deviations from a chord are squared distances in tenths; a line is split from one pixel on.
constexpr int kDeviationScale = 10;

/// Finds the points at which one line is split.
class LineSplitter {
 public:
  explicit LineSplitter(std::span<const Point> line) : line_(line) {
    const int last = static_cast<int>(line.size()) - 1;
    Split(0, last);
    breaks_[breakCount_++] = last;
  }

  /// Indices into the line in ascending order, both ends included.
  std::span<const int> Breaks() const { return std::span(breaks_).first(breakCount_); }

 private:
  void Split(int start, int end) {
    // Pieces that need no split use up the budget too.
    if (visits_ >= kMaxSegmentsPerLine) return;
    ++visits_;
    const auto corner = FindCorner(start, end);
    if (!corner) return;
    // Left part, corner, right part: this order keeps the breaks ascending. The left part also
    // draws on the visit budget first, so the end of a crooked line may stay unsplit.
    Split(start, *corner);
    breaks_[breakCount_++] = *corner;
    Split(*corner + 1, end);
  }

  std::optional<int> FindCorner(int start, int end) const {
    // Equal ends would make `chord`, a divisor below, zero.
    if (end - start < kMinSplitSpan || line_[start] == line_[end]) return std::nullopt;
    const Point origin = line_[start];
    const int64_t dx = line_[end].x - origin.x;
    const int64_t dy = line_[end].y - origin.y;
    const int64_t chord = dx * dx + dy * dy;
    std::optional<int> corner;
    int64_t nextDeviation = kDeviationScale;
    for (int k = start + 1; k < end; ++k) {
      // The squared distance from the chord is cross² / chord. From (0, 0) to (10, 0), point (5,
      // 1) gives 10 · 100 / 100 = 10, just enough; the bar then rises to 11, so a later point at
      // the same distance does not replace it.
      const int64_t cross = (line_[k].x - origin.x) * dy - (line_[k].y - origin.y) * dx;
      const int64_t scaled = kDeviationScale * cross * cross;
      if (scaled < nextDeviation * chord) continue;
      nextDeviation = scaled / chord + 1;
      corner = k;
    }
    return corner;
  }

  std::span<const Point> line_;
  std::array<int, kMaxSegmentsPerLine + 1> breaks_{};
  size_t breakCount_ = 1;
  // Starting at 1 leaves 31 visits of at most one break each, which together with both ends fit
  // the 33 entries.
  size_t visits_ = 1;
};

int AngleInDegrees(int dx, int dy) {
  constexpr int kHalfTurn = 180;
  if (dx == 0) return kHalfTurn / 2;
  // Negative slopes move up by half a turn: (10, −10) gives −45, then 135.
  return (kHalfTurn + Truncate(ToDegrees(std::atan(static_cast<double>(dy) / dx)))) % kHalfTurn;
}

StraightSegment MakeSegment(Point start, Point end) {
  const int dx = end.x - start.x;
  const int dy = end.y - start.y;
  return {.length = Truncate(std::sqrt(dx * dx + dy * dy)),
          .angle = AngleInDegrees(dx, dy),
          .start = start,
          .end = end,
          .mid = {static_cast<uint8_t>((start.x + end.x) / 2), static_cast<uint8_t>((start.y + end.y) / 2)}};
}

}  // namespace

LineSegmentTable ApproximateLineSegments(const SegmentList& veinLines) {
  LineSegmentTable table;
  for (const Segment& line : veinLines.segment) {
    if (line.point.size() < 2) continue;
    const LineSplitter splitter(line.point);
    const auto breaks = splitter.Breaks();
    for (size_t i = 1; i < breaks.size(); ++i) {
      table.push_back(MakeSegment(line.point[breaks[i - 1]], line.point[breaks[i]]));
    }
  }
  return table;
}

SegmentSpread CalcSegmentSpread(std::span<const StraightSegment> segments) {
  // Two segments give a single pair, and the variance divides by pairs − 1.
  if (segments.size() < 3) return {};
  double sum = 0;
  int64_t sumOfSquares = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    for (const StraightSegment& other : segments.subspan(i + 1)) {
      const int squared = Square(other.mid.x - segments[i].mid.x) + Square(other.mid.y - segments[i].mid.y);
      sum += std::sqrt(squared);
      sumOfSquares += squared;
    }
  }
  const auto count = static_cast<double>(segments.size());
  const double pairs = count * (count - 1) / 2;
  // Distances 3, 4 and 5 sum to 12 and their squares to 50: mean 4, variance (50 · 3 − 144) / (3 ·
  // 2) = 1.
  return {sum / pairs, (static_cast<double>(sumOfSquares) * pairs - sum * sum) / (pairs * (pairs - 1))};
}

}  // namespace kel
