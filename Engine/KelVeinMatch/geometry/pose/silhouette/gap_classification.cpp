/*
 * Decides which of the hand's gaps is the main one, beside the thumb, and which are upper gaps
 * between fingers. Gaps without a finger outside or bright skin below are dropped as noise, and
 * the rest compete by depth. When the two deepest end at similar rows, their ends are compared
 * along the hand's fitted middle line, including any crease that continues them. The choice is
 * passed around as pointers into one local list of gaps, which must not be resized until the gaps
 * are moved into the result.
 */
#include "geometry/pose/silhouette/gap_classification.h"

#include <algorithm>
#include <utility>

#include "base/numeric.h"
#include "geometry/grid_images.h"
#include "geometry/pose/silhouette/crease.h"
#include "geometry/pose/silhouette/straight_line.h"

namespace kel {
namespace {

constexpr int kWidth = kPoseImageSize.width;
constexpr int kHeight = kPoseImageSize.height;

constexpr double kMinOuterWidth = 5;
// The hand area at which the window factors apply unscaled: 5 columns to either side and 8 rows.
constexpr double kNominalHandArea = 9600;

// A largest gap of 60 pixels sets the floor at 6, one of 500 at 14 instead of 50. Candidates must
// exceed it.
constexpr double kMainGapAreaShare = 0.1;
constexpr int kMaxMainGapAreaFloor = 14;
constexpr int kMainGapEndsBelow = 24;
constexpr int kMainGapEndsAbove = 108;
constexpr int kMaxRivalDistance = 15;  // Rows.

constexpr int kMinUpperGapArea = 16;
constexpr int kUpperGapEndsAbove = 78;

/// The window below a gap in which the hand must be bright, scaled to the hand's size and grey.
struct BrightnessTest {
  Size window;
  double floor = 0;
};

struct MainGapChoice {
  // Points into the caller's list of gaps; null together with the class for a missing main gap.
  HandGap* gap = nullptr;
  HandClass handClass = HandClass::kOrdinary;
};

/// Over the hand's pixels in a window, which may reach beyond the image.
struct HandGrey {
  int count = 0;
  double mean = 0;
};

HandGrey MeasureHandGrey(const HandSilhouette& silhouette, const GridWindow& window) {
  const GridWindow inside = ClampWindow(window, kPoseImageSize, 0);
  int count = 0;
  int sum = 0;
  for (int y = inside.top; y <= inside.bottom; ++y) {
    for (int x = inside.left; x <= inside.right; ++x) {
      if (silhouette.mask(x, y) == 0) continue;
      ++count;
      sum += silhouette.image(x, y);
    }
  }
  // Without hand pixels the mean is 0, which fails the brightness floor of at least 15.
  return {count, count > 0 ? static_cast<double>(sum) / count : 0};
}

BrightnessTest ChooseBrightnessTest(const HandSilhouette& silhouette) {
  struct Scaled {
    double factor;
    int min;
    int max;
  };
  constexpr Scaled kColumns{5, 3, 10};
  constexpr Scaled kRows{8, 5, 15};
  constexpr Scaled kFloor{0.2, 15, 30};

  const HandGrey hand = MeasureHandGrey(silhouette, {0, 0, kWidth - 1, kHeight - 1});
  // A hand of 19200 pixels doubles the factors to 10 columns and 16 rows, and the rows are then
  // cut to 15.
  const auto side = [&](const Scaled& rule) {
    return std::clamp(Round(rule.factor * hand.count / kNominalHandArea), rule.min, rule.max);
  };
  return {.window = {side(kColumns), side(kRows)},
          .floor = std::clamp<double>(kFloor.factor * hand.mean, kFloor.min, kFloor.max)};
}

// A run exactly in the middle counts as left, so each run has one definite outer side.
bool IsLeftOfMiddle(const PixelRun& run, const HandSpan& span) { return span.Centre() >= run.Centre().x; }

/// The mean width of the finger on the gap's outer side.
double OuterWidth(const HandGap& gap, const HandSilhouette& silhouette) {
  int total = 0;
  for (const PixelRun& run : gap.runs) {
    const auto& span = silhouette.spans[run.row];
    // A row without a span adds no width but still counts in the mean. Widths of 6, 6, 6 and 0
    // give 4.5, too little to keep the gap.
    if (!span) continue;
    const int step = IsLeftOfMiddle(run, *span) ? -1 : 1;
    int x = (step < 0 ? run.first : run.last) + step;
    for (; x >= 0 && x < kWidth && silhouette.mask(x, run.row) != 0; x += step) ++total;
  }
  return static_cast<double>(total) / gap.RowCount();
}

double GreyBelow(const HandGap& gap, const HandSilhouette& silhouette, Size window) {
  const int x = Round(gap.Bottom().x);
  GridWindow below{x - window.width, gap.LastRow(), x + window.width, gap.LastRow() + window.height};
  if (const auto& span = silhouette.spans[gap.LastRow()]) {
    (IsLeftOfMiddle(gap.runs.back(), *span) ? below.right : below.left) = x;
  }
  return MeasureHandGrey(silhouette, below).mean;
}

/// The gaps that have a finger on their outer side and bright skin below.
EngineVector<HandGap> DropNoise(const HandSilhouette& silhouette) {
  const BrightnessTest test = ChooseBrightnessTest(silhouette);
  EngineVector<HandGap> gaps;
  for (const HandGap& gap : silhouette.gaps) {
    if (OuterWidth(gap, silhouette) < kMinOuterWidth) continue;
    if (GreyBelow(gap, silhouette, test.window) >= test.floor) gaps.push_back(gap);
  }
  return gaps;
}

EngineVector<HandGap*> FindMainGapCandidates(EngineVector<HandGap>& gaps) {
  // The list must not be empty here, since the largest element is dereferenced; the caller returns
  // early in that case.
  const int largest = std::ranges::max_element(gaps, {}, &HandGap::Area)->Area();
  const int areaFloor = std::min(Truncate(kMainGapAreaShare * largest), kMaxMainGapAreaFloor);
  EngineVector<HandGap*> candidates;
  for (HandGap& gap : gaps) {
    if (gap.Area() > areaFloor && gap.LastRow() > kMainGapEndsBelow && gap.LastRow() < kMainGapEndsAbove) {
      candidates.push_back(&gap);
    }
  }
  return candidates;
}

/// The first of the deepest candidates other than `except`; null when there is none.
HandGap* FindDeepest(std::span<HandGap* const> candidates, const HandGap* except = nullptr) {
  HandGap* deepest = nullptr;
  for (HandGap* gap : candidates) {
    // The strict comparison keeps the first of equally deep gaps. Passing the winner as the
    // exception yields the runner-up.
    if (gap != except && (deepest == nullptr || gap->LastRow() > deepest->LastRow())) deepest = gap;
  }
  return deepest;
}

/// The hand's middle line, leaving out whatever lies outside the two gaps that may be the thumb's.
std::optional<StraightLine> FitMiddleLine(const HandSilhouette& silhouette,
                                          std::span<HandGap* const> candidates, const HandGap& main,
                                          const HandGap& rival) {
  EngineVector<Vec2> points;
  for (const HandGap* gap : candidates) {
    for (const PixelRun& run : gap->runs) {
      const auto& span = silhouette.spans[run.row];
      if (span && (gap == &main || gap == &rival)) {
        // With a hand from 20 to 100 and a main gap from 30 to 36, the point is the middle of 36
        // to 100, which is 68 rather than 60. The thumb thus does not pull the line towards
        // itself.
        const HandSpan inner =
            IsLeftOfMiddle(run, *span) ? HandSpan{run.last, span->right} : HandSpan{span->left, run.first};
        points.push_back({inner.Centre(), static_cast<double>(run.row)});
      } else {
        // Any other candidate contributes both of its ends instead of a centre.
        points.push_back(PixelPoint(run.first, run.row));
        points.push_back(PixelPoint(run.last, run.row));
      }
    }
  }
  for (int y = 0; y < kHeight; ++y) {
    const auto covers = [y](const HandGap& gap) { return y >= gap.FirstRow() && y <= gap.LastRow(); };
    const auto& span = silhouette.spans[y];
    // Rows beside either of the two gaps are skipped, because their full span would include the
    // thumb.
    if (span && !covers(main) && !covers(rival)) points.push_back({span->Centre(), static_cast<double>(y)});
  }
  return FitStraightLine(points);
}

/// Decides between two gaps of similar depth by where they, or their creases, end along the hand.
std::optional<MainGapChoice> CompareAlongAxis(const HandSilhouette& silhouette, double depth,
                                              const StraightLine& axis, HandGap& main, HandGap& rival) {
  const MainGapChoice undecided{&main};
  // The feet are taken before the crease tests, which may append rows to a gap and so move its
  // bottom.
  const auto mainTop = FootOn(axis, main.Top());
  const auto rivalTop = FootOn(axis, rival.Top());
  auto mainEnd = FootOn(axis, main.Bottom());
  auto rivalEnd = FootOn(axis, rival.Bottom());
  if (!mainTop || !rivalTop || !mainEnd || !rivalEnd) return undecided;

  // Both gaps may grow here, including the one that loses and is later judged as an upper gap by
  // its new last row.
  const auto mainCrease = TestCrease(silhouette, depth, main);
  const auto rivalCrease = TestCrease(silhouette, depth, rival);
  if (!mainCrease || !rivalCrease) return std::nullopt;
  const MainGapChoice rivalWins{&rival, rivalCrease->handClass};
  // A rival with the only crease wins outright if it also starts further down the axis, whatever
  // the ends say.
  if (!mainCrease->Found() && rivalCrease->Found() && rivalTop->y > mainTop->y) return rivalWins;

  if (mainCrease->Found()) mainEnd = FootOn(axis, mainCrease->end);
  if (rivalCrease->Found()) rivalEnd = FootOn(axis, rivalCrease->end);
  if (!mainEnd || !rivalEnd) return undecided;
  // The rival must end strictly further down; a tie stays with the deeper gap.
  return rivalEnd->y > mainEnd->y ? rivalWins : MainGapChoice{&main, mainCrease->handClass};
}

/// Nothing when a line that the choice needs cannot be fitted.
std::optional<MainGapChoice> ChooseMainGap(const HandSilhouette& silhouette, double depth,
                                           std::span<HandGap* const> candidates) {
  HandGap* main = FindDeepest(candidates);
  if (main == nullptr) return MainGapChoice{nullptr, HandClass::kNoMainGap};
  HandGap* rival = FindDeepest(candidates, main);
  if (rival == nullptr) {
    const auto crease = TestCrease(silhouette, depth, *main);
    if (!crease) return std::nullopt;
    return MainGapChoice{main, crease->handClass};
  }
  // Last rows of 90 and 70 differ by 20, which settles the matter without a crease test, so the
  // class stays ordinary.
  if (main->LastRow() - rival->LastRow() > kMaxRivalDistance) return MainGapChoice{main};

  const auto axis = FitMiddleLine(silhouette, candidates, *main, *rival);
  if (!axis) return std::nullopt;
  return CompareAlongAxis(silhouette, depth, *axis, *main, *rival);
}

}  // namespace

ClassifiedGaps ClassifyGaps(const HandSilhouette& silhouette, double depth) {
  ClassifiedGaps result;
  auto gaps = DropNoise(silhouette);
  if (gaps.empty()) return result;
  const auto choice = ChooseMainGap(silhouette, depth, FindMainGapCandidates(gaps));
  // A failed fit leaves the result at its defaults, without any gaps.
  if (!choice) return result;

  result.handClass = choice->handClass;
  for (HandGap& gap : gaps) {
    // Identity is decided by address, which works because the candidates point to the elements of
    // this very list.
    if (&gap == choice->gap) {
      result.main = std::move(gap);
    } else if (gap.Area() >= kMinUpperGapArea && gap.LastRow() < kUpperGapEndsAbove) {
      result.upper.push_back(std::move(gap));
    }
  }
  if (choice->gap != nullptr) {
    result.verdict = PoseVerdict::kAccepted;
  } else if (result.upper.size() >= 2) {
    result.verdict = PoseVerdict::kNoThumbGap;
  }
  return result;
}

}  // namespace kel
