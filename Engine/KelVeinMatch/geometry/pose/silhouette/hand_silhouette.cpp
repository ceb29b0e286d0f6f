/*
 * Cuts the hand out of the reduced grey image and traces the background beside and inside it.
 * SegmentReducedHand picks a mask over several grey thresholds, refuses one that fills a side
 * strip, then walks the background runs from the top row down. Every row yields a span for the
 * outer edges and offers its enclosed runs to the gaps that reach the row above. The walk must
 * keep row order, because a gap grows by appending below its last run.
 */
#include "geometry/pose/silhouette/hand_silhouette.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr int kWidth = kPoseImageSize.width;
constexpr int kHeight = kPoseImageSize.height;
constexpr int kFirstThreshold = 9;
constexpr int kLastThreshold = 15;
constexpr int kStripWidth = 4;
// Thirty percent of a strip of full width; a strip that TestSideStrips narrows must still reach
// this same count.
constexpr int kFilledStripCount = Round(kHeight * kStripWidth * 0.3);

/// The pixels in or next to a row in which they are the middle of three bright ones.
Image FindCore(ImageView image, int threshold) {
  Image marks(kPoseImageSize);
  for (int y = 0; y < kHeight; ++y) {
    const auto grey = image.Row(y);
    const auto marked = marks.Row(y);
    for (int x = 1; x + 1 < kWidth; ++x) {
      marked[x] = std::min(grey[x - 1], std::min(grey[x], grey[x + 1])) >= threshold ? kOnHand : 0;
    }
  }
  Image core(kPoseImageSize);
  const auto marked = marks.Pixels();
  const auto cells = core.Pixels();
  for (int i = kWidth; i < (kHeight - 1) * kWidth; ++i) {
    cells[i] = marked[i - kWidth] | marked[i] | marked[i + kWidth];
  }
  return core;
}

/// Grows the core across each pair of neighbours of which the earlier one in row order is bright.
Image GrowCore(const Image& core, ImageView image, int threshold) {
  constexpr std::array<PixelPosition, 4> kLaterNeighbours{{{1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
  Image grown = core;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (image(x, y) < threshold) continue;
      for (const auto [dx, dy] : kLaterNeighbours) {
        if (!kPoseImageSize.Contains(x + dx, y + dy) || core(x, y) == core(x + dx, y + dy)) continue;
        // Reads the core but writes to the copy, so the hand grows by one pixel at most. A dark
        // later neighbour of a bright core pixel is taken in too.
        grown(x, y) = grown(x + dx, y + dy) = kOnHand;
      }
    }
  }
  return grown;
}

std::optional<Image> MakeHandMask(ImageView image, int threshold) {
  Image mask = GrowCore(FindCore(image, threshold), image, threshold);
  if (!KeepLargestRunRegion(mask, kOnHand)) return std::nullopt;
  return mask;
}

PoseVerdict TestSideStrips(ImageView mask, int border) {
  if (border >= kWidth / 2) return PoseVerdict::kAccepted;
  // Near the middle the strips shrink so that they do not overlap. A border of 3 gives columns 3
  // to 6 and the mirrored four on the right.
  const int width = std::min(kStripWidth, kWidth / 2 - border);
  const auto isFilled = [&](int firstColumn) {
    ptrdiff_t count = 0;
    for (int y = 0; y < kHeight; ++y) {
      count += std::ranges::count(mask.Row(y).subspan(firstColumn, width), kOnHand);
    }
    return count >= kFilledStripCount;
  };
  const bool right = isFilled(kWidth - border - width);
  if (isFilled(border)) return right ? PoseVerdict::kOffBothSides : PoseVerdict::kOffLeft;
  return right ? PoseVerdict::kOffRight : PoseVerdict::kAccepted;
}

bool StartsAtSide(const PixelRun& run) { return run.first == 0; }
bool EndsAtSide(const PixelRun& run) { return run.last == kWidth - 1; }

/// The background runs of a row that have the hand at both ends.
std::span<const PixelRun> EnclosedRuns(std::span<const PixelRun> row) {
  if (!row.empty() && StartsAtSide(row.front())) row = row.subspan(1);
  // Tests for empty again, because a row that is all background has just lost its one run.
  if (!row.empty() && EndsAtSide(row.back())) row = row.first(row.size() - 1);
  return row;
}

int EnclosedArea(ImageView mask) {
  const RunList background(mask, 0);
  int area = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (const PixelRun& run : EnclosedRuns(background.Row(y))) area += run.Length();
  }
  return area;
}

/// The mask that encloses most background and stays off the sides, else that of the lowest threshold.
std::optional<Image> ChooseHandMask(ImageView image, int border) {
  constexpr int kOnSideStrip = -1;
  std::optional<Image> best;
  int bestScore = kOnSideStrip;
  for (int threshold = kFirstThreshold; threshold <= kLastThreshold; ++threshold) {
    auto mask = MakeHandMask(image, threshold);
    if (!mask) return std::nullopt;
    const int score =
        TestSideStrips(*mask, border) == PoseVerdict::kAccepted ? EnclosedArea(*mask) : kOnSideStrip;
    // The first mask is kept whatever its score, which leaves a fallback when all of them fill a
    // side strip. Scores of -1, 40, 55 and 55 choose the third mask, as a tie replaces nothing.
    if (best && score <= bestScore) continue;
    best = std::move(mask);
    bestScore = score;
  }
  return best;
}

std::optional<HandSpan> FindSpan(std::span<const PixelRun> background) {
  if (background.size() < 2) return std::nullopt;
  const bool freeLeft = StartsAtSide(background.front());
  const bool freeRight = EndsAtSide(background.back());
  if (!freeLeft && !freeRight) return std::nullopt;
  // The columns are background ones: a run from the left side to 40 and one from 100 to the right
  // side give a span of 40 to 100.
  return HandSpan{.left = freeLeft ? background.front().last : 0,
                  .right = freeRight ? background.back().first : kWidth - 1};
}

/// The index of the first of the longest runs that touch `above` and are still free.
std::optional<size_t> FindContinuation(const PixelRun& above, std::span<const PixelRun> runs,
                                       std::span<const uint8_t> taken) {
  std::optional<size_t> best;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (taken[i] != 0 || !runs[i].Touches(above)) continue;
    if (!best || runs[i].Length() > runs[*best].Length()) best = i;
  }
  return best;
}

/// Hands a row's runs to the gaps that reach the row above, the widest choosing first. The rest begin gaps.
/// Returns the gaps that reach this row.
EngineVector<size_t> ContinueGaps(std::span<const PixelRun> runs, EngineVector<size_t> open,
                                  EngineVector<HandGap>& gaps) {
  // Where gaps merge into one run, the one with the longest last run takes it, the left one if
  // equal; the others end unless they touch another free run. After a split the longest branch
  // goes on and the rest begin new gaps.
  std::ranges::sort(open, {}, [&](size_t gap) {
    const PixelRun& last = gaps[gap].runs.back();
    return std::pair(-last.Length(), last.first);
  });
  // Enclosed runs have hand pixels between and around them, so they number less than half the
  // row's width.
  std::array<uint8_t, kWidth / 2> taken{};
  EngineVector<size_t> stillOpen;
  for (const size_t gap : open) {
    const auto next = FindContinuation(gaps[gap].runs.back(), runs, taken);
    if (!next) continue;
    taken[*next] = 1;
    gaps[gap].runs.push_back(runs[*next]);
    stillOpen.push_back(gap);
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    if (taken[i] != 0) continue;
    // Gaps are held by index because push_back can move them in memory.
    stillOpen.push_back(gaps.size());
    gaps.push_back({.runs = {runs[i]}});
  }
  return stillOpen;
}

}  // namespace

int HandGap::Area() const {
  return std::accumulate(runs.begin(), runs.end(), 0,
                         [](int area, const PixelRun& run) { return area + run.Length(); });
}

PoseVerdict SegmentReducedHand(ImageView image, int border, HandSilhouette& silhouette) {
  border = std::max(border, 0);
  auto mask = ChooseHandMask(image, border);
  if (!mask) return PoseVerdict::kNoHand;
  // ChooseHandMask may return a mask that fills a side strip, so the test runs again, now to name
  // the side. Up to here the caller's silhouette is untouched.
  if (const auto verdict = TestSideStrips(*mask, border); verdict != PoseVerdict::kAccepted) return verdict;

  // Also clears the gaps of an earlier use, to which ContinueGaps would otherwise append.
  silhouette = {.image = image, .mask = std::move(*mask), .spans = {}, .gaps = {}};
  const RunList background(silhouette.mask, 0);
  EngineVector<size_t> open;
  for (int y = 0; y < kHeight; ++y) {
    silhouette.spans[y] = FindSpan(background.Row(y));
    open = ContinueGaps(EnclosedRuns(background.Row(y)), std::move(open), silhouette.gaps);
  }
  return PoseVerdict::kAccepted;
}

}  // namespace kel
