/*
 * Finds where the valleys between the fingers end and how far the fingers are spread. Upper gaps
 * are first shared out among the slots by their position across the palm; slots without a wide and
 * long gap are then searched for a seam along a line. Lines found for one slot guide the
 * interpolation for its neighbours, so the order of the searches affects the result. If at least
 * two slots look narrow on a flat, elongated hand, a lenient search follows. The last step picks
 * one valley per slot and turns it into corners and summary values.
 */
#include "geometry/pose/silhouette/finger_valleys.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/numeric.h"
#include "geometry/pose/silhouette/finger_seam.h"
#include "geometry/profile_search.h"

namespace kel {
namespace {

constexpr int kSlotCount = kZelFingerValleyCount;
constexpr int kFingerCount = kSlotCount + 1;
constexpr size_t kMaxSlotEntries = 10;
// With slot centres at 1/4, 1/2 and 3/4, a gap at 0.4 enters slots 0 and 1, but not slot 2, which
// is 0.35 away.
constexpr double kSlotReach = 0.25;  // Of the palm's width, to either side.

constexpr double kOpenWidthScale = 1.5;
constexpr double kSeamWidthScale = 0.5;
constexpr double kMinOpenWidth = 1.0 / 6;
constexpr double kMinOpenLength = 0.4;  // Of the palm's width.
constexpr double kMinGapShareOfSeam = 0.4;
constexpr int kSelfGuidingGapRows = 101;
constexpr double kNarrowWidthBelow = 0.06;

constexpr int kMinLenientMainGapRow = 81;
constexpr double kMaxFlatElevation = 25;  // Degrees.
constexpr double kMinFlatDepth = 30;
constexpr double kMaxFlatDepth = 65;
constexpr double kMinElongation = 1.15;

/// How far two fingers are apart, relative to the palm's width.
struct Spread {
  bool seam = false;
  double width = 0;

  // A default spread is no seam, so its width of zero does not pass for narrow.
  bool IsNarrow() const { return seam && width < kNarrowWidthBelow; }
};

/// An open gap or the end of a seam. Several slots may share one.
struct Valley {
  const HandGap* gap = nullptr;  ///< Null for a seam.
  Vec2 bottom;
  Spread spread;
};

struct Slot {
  // Indices stay valid when the list of valleys grows, which may move its elements; stored
  // pointers would not.
  EngineVector<size_t> entries;  ///< Indices of valleys.
  bool needsSearch = true;
  std::optional<StraightLine> line;
  Spread spread;
};

struct GapWidths {
  double palm = 0;
  double relative = 0;
};

/// Means over the gap's rows.
GapWidths MeasureGap(const HandGap& gap, const PalmEdgeLines& lines, double scale) {
  // Rows where the palm has no width add nothing but still count in the divisor, so they lower
  // both means.
  GapWidths sums;
  for (const PixelRun& run : gap.runs) {
    const double palmWidth = lines.CrossAt(run.Centre()).width;
    if (!(palmWidth > 0)) continue;
    sums.palm += palmWidth;
    sums.relative += run.Length() / palmWidth * scale;
  }
  return {sums.palm / gap.RowCount(), sums.relative / gap.RowCount()};
}

std::optional<StraightLine> FitCentreLine(const HandGap& gap) {
  EngineVector<Vec2> centres;
  for (const PixelRun& run : gap.runs) centres.push_back(run.Centre());
  return FitStraightLine(centres);
}

bool IsFlat(const PoseBeamRays& beams) {
  const auto middle = [&](int a, int b) { return (beams[a].spot + beams[b].spot) / 2; };
  // A rise of 10 over a length of 30 is 18.4 degrees and passes; 15 over 30 is 26.6 degrees and
  // does not.
  const auto isLevel = [](Vec3 v) {
    return ToDegrees(std::atan2(std::abs(v.z), Length(v.Xy()))) <= kMaxFlatElevation;
  };
  const double depth = (middle(0, 1).z + middle(2, 3).z) / 2;
  return isLevel(middle(2, 3) - middle(0, 1)) && isLevel(middle(1, 3) - middle(0, 2)) &&
         depth >= kMinFlatDepth && depth <= kMaxFlatDepth;
}

/// Whether the part of the hand beyond the main gap is longer than it is wide.
bool IsElongated(const TracedHand& hand) {
  double lowest = std::numeric_limits<double>::max();
  double highest = 0;
  double distanceSum = 0;
  int count = 0;
  for (const OutlineProfile* edge : {&hand.outline.nearOutline, &hand.outline.farEdge}) {
    for (const Vec2 point : edge->Points()) {
      const double height = hand.HeightAboveMainGap(point);
      if (!(height > 0)) continue;
      UpdateMinMax(height, lowest, highest);
      distanceSum += hand.lines.axis.DistanceTo(point);
      ++count;
    }
  }
  // Twice the mean distance from the axis serves as the width. Heights from 5 to 75 at a mean
  // distance of 30 give 70 / 60 = 1.17, just enough. Without points the sum is zero, which
  // prevents the division.
  return distanceSum > 0 && (highest - lowest) / (2 * distanceSum / count) >= kMinElongation;
}

ValleyCorners FindCorners(const Valley& valley, const StraightLine& slotLine) {
  if (valley.gap == nullptr) {
    const Vec2 end{std::trunc(valley.bottom.x), valley.bottom.y};
    return {end, end};
  }
  const auto& runs = valley.gap->runs;
  const PixelRun& previous = runs[runs.size() > 1 ? runs.size() - 2 : 0];
  // The floor spans the last two runs, so a narrow tip does not shrink it, and lies one row below
  // them. Runs 40 to 48 and 42 to 46, ending at row 70, give 40 to 48 at row 71.
  const PixelRun floor{std::min(previous.first, runs.back().first), std::max(previous.last, runs.back().last),
                       runs.back().row + 1};
  const Vec2 half = (floor.last - floor.first) / 2.0 * slotLine.Normal();
  return {floor.Centre() - half, floor.Centre() + half};
}

class ValleyFinder {
 public:
  explicit ValleyFinder(const TracedHand& hand) : hand_(hand), valleyMap_(kPoseImageSize) {}

  FingerValleys Find() {
    // All gaps must be painted into the valley map before the first seam is followed, because the
    // walk reads the map to recognise gap rows.
    for (const HandGap& gap : hand_.gaps.upper) AssignToSlots(gap);
    for (int slot = 0; slot < kSlotCount; ++slot) ExamineGaps(slot);
    SearchClosedSlots(SeamSearch::kStrict);

    for (int slot = 0; slot < kSlotCount; ++slot) {
      // The spread is copied at once, since the lenient search below may add valleys and
      // invalidate the pointer.
      if (const Valley* valley = SelectValley(slot)) slots_[slot].spread = valley->spread;
    }
    if (HasNarrowGaps() && hand_.gaps.main.LastRow() >= kMinLenientMainGapRow && IsFlat(hand_.beams) &&
        IsElongated(hand_)) {
      SearchClosedSlots(SeamSearch::kLenient);
    }
    return SelectFinally();
  }

 private:
  void AssignToSlots(const HandGap& gap) {
    const PalmCrossing crossing = hand_.lines.CrossAt(gap.Bottom());
    if (!(crossing.width > 0)) return;
    const double across = std::min(Length(gap.Bottom() - crossing.nearEnd) / crossing.width, 1.0);
    valleys_.push_back({.gap = &gap, .bottom = gap.Bottom(), .spread = {}});
    for (int slot = 0; slot < kSlotCount; ++slot) {
      auto& entries = slots_[slot].entries;
      if (std::abs(across - (slot + 1.0) / kFingerCount) > kSlotReach || entries.size() >= kMaxSlotEntries) {
        continue;
      }
      entries.push_back(valleys_.size() - 1);
      for (const PixelRun& run : gap.runs) PaintRun(run, kMaskSet, valleyMap_);
    }
  }

  /// Unless the slot's deepest gap is wide and long, each of its gaps may be the mouth of a seam.
  void ExamineGaps(int index) {
    Slot& slot = slots_[index];
    Valley* deepest = nullptr;
    for (const size_t entry : slot.entries) {
      // Among equally deep gaps the later one wins.
      if (deepest == nullptr || valleys_[entry].bottom.y >= deepest->bottom.y) deepest = &valleys_[entry];
    }
    if (deepest == nullptr) return;
    const GapWidths widths = MeasureGap(*deepest->gap, hand_.lines, kOpenWidthScale);
    if (!(widths.palm > 0)) return;

    slot.spread = deepest->spread = {.width = widths.relative};
    // On a palm 80 pixels wide, a gap needs a mean width of about 8.9 pixels (8.9 / 80 * 1.5 =
    // 1/6) and 32 rows to count as open.
    slot.needsSearch =
        widths.relative < kMinOpenWidth || deepest->gap->RowCount() / widths.palm < kMinOpenLength;
    if (!slot.needsSearch) return;
    for (size_t& entry : slot.entries) {
      // A seam found through the gap takes the gap's place in this slot; otherwise the gap stays.
      // The search appends to the valleys, so the pointer to the deepest one must not be used from
      // here on.
      entry = SearchSeam(index, SeamSearch::kStrict, valleys_[entry].gap).value_or(entry);
    }
  }

  void SearchClosedSlots(SeamSearch search) {
    for (int index = 0; index < kSlotCount; ++index) {
      Slot& slot = slots_[index];
      if (!slot.needsSearch || slot.entries.size() >= kMaxSlotEntries) continue;
      if (const auto valley = SearchSeam(index, search, nullptr)) slot.entries.push_back(*valley);
    }
  }

  /// The new valley at the end of the slot's seam, which must reach below `gap` if that is given.
  std::optional<size_t> SearchSeam(int index, SeamSearch search, const HandGap* gap) {
    Slot& slot = slots_[index];
    const bool selfGuiding = gap != nullptr && gap->RowCount() >= kSelfGuidingGapRows;
    // The line is kept even if no seam is found along it, and later interpolations for other slots
    // build on it.
    slot.line = selfGuiding ? FitCentreLine(*gap) : InterpolateSlotLine(index);
    if (!slot.line) return std::nullopt;
    const auto seam = FollowFingerSeam(hand_, valleyMap_, index, *slot.line, search);
    // A row count of 41 means that rows 0 to 40 were walked, so a gap ending in row 40 needs at
    // least that.
    if (!seam || (gap != nullptr && seam->rowCount <= gap->LastRow())) return std::nullopt;

    // A gap of 30 rows in a seam of 60 exceeds 24 and supplies the width itself. Otherwise the
    // mean dark share does: 6 dark pixels on a palm of 60 give 6 / 60 * 0.1 * 0.5 = 0.005.
    const bool mostlyOpen = gap != nullptr && gap->RowCount() > kMinGapShareOfSeam * seam->rowCount;
    const Spread spread{.seam = true,
                        .width = mostlyOpen ? MeasureGap(*gap, hand_.lines, kSeamWidthScale).relative
                                            : seam->darkShare * kSeamWidthScale / seam->rowCount};
    // The slot takes even an unconvincing seam's spread if it has no width yet, while the valley
    // gets an empty one. Choosing that valley at the end clears the slot's seam flag again.
    if (!(slot.spread.width > 0)) slot.spread = spread;
    valleys_.push_back({.bottom = seam->bottom, .spread = seam->convincing ? spread : Spread{}});
    return valleys_.size() - 1;
  }

  /// Divides the room between the nearest known lines on both sides evenly among the fingers there.
  std::optional<StraightLine> InterpolateSlotLine(int index) const {
    int before = -1;
    int after = kSlotCount;
    const StraightLine* first = &hand_.lines.nearLine;
    const StraightLine* second = &hand_.lines.farLine;
    for (int other = 0; other < kSlotCount; ++other) {
      const auto& line = slots_[other].line;
      if (line && other < index) {
        before = other;
        first = &*line;
      } else if (line && other > index && other < after) {
        after = other;
        second = &*line;
      }
    }
    // For slot 1 with just slot 0's line known, this is (1 - 0) / (3 - 0) = 1/3 of the way to the
    // far line; with no line known it is 2 / 4.
    const double weight = static_cast<double>(index - before) / (after - before);
    // The near line is on the left for side 0 and on the right otherwise. Swapping the lines and
    // complementing the weight keeps the left one first.
    return hand_.outline.side == 0 ? BisectLines(*first, *second, weight)
                                   : BisectLines(*second, *first, 1 - weight);
  }

  /// The valley nearest to the slot's line at the height of the lowest one beyond the main gap; may be null.
  const Valley* SelectValley(int index) {
    Slot& slot = slots_[index];
    EngineVector<const Valley*> candidates;
    for (const size_t entry : slot.entries) {
      // Tests the column alone. A seam whose last row had no palm width carries column −1 and is
      // left out here.
      if (kPoseImageSize.Contains(Truncate(valleys_[entry].bottom.x), 0)) {
        candidates.push_back(&valleys_[entry]);
      }
    }
    const Valley* lowest = FindLowest(candidates);
    if (lowest == nullptr) return nullptr;
    if (!slot.line) slot.line = InterpolateSlotLine(index);
    const auto foot = slot.line ? FootOn(*slot.line, lowest->bottom) : std::nullopt;
    if (!foot) return nullptr;
    // Searching backwards lets the entry added last win a tie.
    return *std::ranges::min_element(candidates.rbegin(), candidates.rend(), {}, [&](const Valley* valley) {
      return SquaredNorm(valley->bottom - *foot);
    });
  }

  const Valley* FindLowest(std::span<const Valley* const> candidates) const {
    const Valley* lowest = nullptr;
    double wholeHeight = 0;
    for (const Valley* valley : candidates) {
      const double height = hand_.HeightAboveMainGap(valley->bottom);
      // Heights are compared with the whole part of the best so far: after 7.6 is kept as 7, a
      // height of 7.3 does not replace it, but 7.0 does.
      if (!(height > 0) || (lowest != nullptr && height > wholeHeight)) continue;
      lowest = valley;
      wholeHeight = std::trunc(height);
    }
    return lowest;
  }

  bool HasNarrowGaps() const { return std::ranges::count_if(slots_, &Spread::IsNarrow, &Slot::spread) >= 2; }

  FingerValleys SelectFinally() {
    FingerValleys result;
    for (int index = 0; index < kSlotCount; ++index) {
      Slot& slot = slots_[index];
      if (const Valley* valley = SelectValley(index); valley != nullptr && slot.line) {
        // An open gap's slot keeps the width measured from its deepest gap, even if another valley
        // supplies the corners.
        if (slot.spread.seam) slot.spread = valley->spread;
        result.corners[index] = FindCorners(*valley, *slot.line);
      }
      result.summary.flags[index] = slot.spread.seam ? 1 : 0;
      result.summary.widths[index] = slot.spread.width;
      result.summary.widthSum += slot.spread.width;
    }
    // Must follow the loop, which may still change the spreads being counted.
    result.summary.narrowGaps = HasNarrowGaps();
    return result;
  }

  // Valleys point to gaps inside this hand, so it must outlive the finder. The result holds no
  // such pointers.
  const TracedHand& hand_;
  Image valleyMap_;
  EngineVector<Valley> valleys_;
  std::array<Slot, kSlotCount> slots_;
};

}  // namespace

FingerValleys FindFingerValleys(const TracedHand& hand) { return ValleyFinder(hand).Find(); }

}  // namespace kel
