#include "geometry/detector/shape_placement.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "base/numeric.h"
#include "base/small_matrix.h"
#include "geometry/profile_search.h"

namespace kel {
namespace {

/// The three groups of parts that slide as one. The finger line shares its ends with the two sides.
constexpr std::array kThumbSideParts{kNearHeel, kThumbBase, kThumbGapBottom, kIndexEdge};
constexpr std::array kFingerLineParts{kIndexEdge,    kFirstGapNear, kFirstGapFar, kMiddleGapNear,
                                      kMiddleGapFar, kLastGapNear,  kLastGapFar,  kLittleEdge};
constexpr std::array kFarSideParts{kLittleEdge, kFarSideUpper, kFarSideLower, kFarHeel};

constexpr double kLeastScaleShare = 0.8;
constexpr int kMaxProfileLength = 129;
constexpr int kPercentileBins = 10;

constexpr int kSideReach = 15;
constexpr double kFarSidePeakShare = 0.7;
constexpr double kFarSideEnough = 1.5;
constexpr int kThumbSidePercentile = 70;
constexpr int kThumbGapRows = 4;

constexpr GridWindow kFingerLineWindow{.left = -2, .top = -12, .right = 2, .bottom = 2};
constexpr int kFingerLinePercentile = 80;
constexpr double kFingerLinePeakShare = 0.8;
constexpr double kFingerLineFootShare = 0.9;
constexpr double kFingerLineEnough = 7;

/// How far an anchor is searched, as shares of the placed shape's height and width.
constexpr double kAnchorReachUp = 0.4;
constexpr double kAnchorReachDown = 0.05;
constexpr double kAnchorReachOut = 0.1;
constexpr double kAnchorReachIn = 0.2;

constexpr double kThumbGapVerticalReach = 0.15;

int NearestCell(double position) { return Truncate(position + 0.5); }

Vec2 ToVec2(PixelPosition cell) { return PixelPoint(cell.x, cell.y); }

GridWindow Moved(const GridWindow& window, PixelPosition by) {
  return {window.left + by.x, window.top + by.y, window.right + by.x, window.bottom + by.y};
}

GridWindow Overlap(const GridWindow& a, const GridWindow& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

/// Takes template points to cells: `pivot` goes to `origin`.
struct Scaling {
  Vec2 pivot;
  Vec2 scale;
  Vec2 origin;

  PixelPosition operator()(PixelPosition point) const {
    return {NearestCell((point.x - pivot.x) * scale.x + origin.x),
            NearestCell((point.y - pivot.y) * scale.y + origin.y)};
  }
};

Scaling FitIntoFrame(const ShapeTemplate& shape, const SearchArea& area) {
  const auto fit = [](int frameCells, int shapeCells, double limit) {
    return std::clamp((frameCells - 1.0) / (shapeCells - 1.0), kLeastScaleShare * limit, limit);
  };
  const double handWidth = area.handBox.Width();
  const double limitX = 2 * handWidth / (shape.bounds.Width() + handWidth);
  const double limitY = static_cast<double>(area.handBox.Height()) / shape.bounds.Height();
  return {.pivot = ToVec2(shape.centre),
          .scale = {fit(area.frame.Width(), shape.bounds.Width(), limitX),
                    fit(area.frame.Height(), shape.bounds.Height(), limitY)},
          .origin = PixelPoint(area.frame.CentreX(), area.frame.CentreY())};
}

/// The summed responses of a group for each shift along one axis; no shift is in the middle.
class ShiftProfile {
 public:
  explicit ShiftProfile(int length) : sums_(length) {}

  std::span<const double> Sums() const { return sums_; }
  int ShiftAt(int index) const { return index - static_cast<int>(sums_.size() / 2); }

  void Add(int shift, double response) {
    const int index = shift - ShiftAt(0);
    if (index >= 0 && index < std::ssize(sums_)) sums_[index] += response;
  }

 private:
  EngineVector<double> sums_;
};

int ColumnProfileLength(const SearchArea& area) { return 2 * (area.reach.Width() - 1) + 3; }

class ShapePlacement {
 public:
  ShapePlacement(int shape, ThumbSide side, const SearchArea& area, const CandidateCells& cells,
                 const DetectorModel& model)
      : shape_(shape),
        thumbShape_(shape),
        side_(side),
        area_(area),
        cells_(cells),
        model_(model),
        framed_(FitIntoFrame(model.Template(shape, side), area)) {}

  PartPositions Run() {
    const int farShift = SlideFarSide();
    const int thumbShift = SlideThumbSide();
    const int fingerShift = SlideFingerLine();
    const Slid slid = ApplyShifts(thumbShift, fingerShift, farShift);

    PartPositions positions;
    std::ranges::copy(slid.parts, positions.begin());
    // A model's further parts belong to no group: they stay where the frame puts them, moved up or down with
    // the finger line like the other parts after it, and the anchors leave them there.
    for (int part = kBasicPartCount; part < model_.partCount; ++part) {
      const PixelPosition framed = Predicted(shape_, part);
      positions[part] = PixelPosition{framed.x, framed.y + fingerShift};
    }
    const auto anchored = FitBetweenAnchors(slid.parts);
    // The anchors re-place the parts of the three groups only.
    if (anchored) {
      for (int part = 0; part < kBasicPartCount; ++part) positions[part] = (*anchored)(TemplatePoint(part));
    }
    positions[kThumbGapBottom] = FindThumbGap(*positions[kThumbGapBottom], *positions[kThumbBase]);
    // Last, the ends of the finger line take the mean of both estimates. The anchors leave each part one.
    if (!anchored) {
      for (const auto& [part, fromSide] : slid.endsFromSides) {
        const PixelPosition fromLine = *positions[part];
        positions[part] = PixelPosition{(fromLine.x + fromSide.x) / 2, (fromLine.y + fromSide.y) / 2};
      }
    }
    return positions;
  }

 private:
  // Where the groups put their parts. The finger line shares its ends with the sides, so each end has two
  // estimates until the last step; the line's own stands among the parts, which the anchor search measures.
  struct Slid {
    std::array<PixelPosition, kBasicPartCount> parts;
    std::array<std::pair<HandPart, PixelPosition>, 2> endsFromSides;
  };

  bool ThumbOnLeft() const { return side_ == ThumbSide::kLeft; }

  // The thumb's side may be taken from a shape with another spacing.
  int ShapeOf(int part) const {
    return part == kThumbBase || part == kThumbGapBottom || part == kNearHeel ? thumbShape_ : shape_;
  }
  PixelPosition TemplatePoint(int part) const { return model_.Template(ShapeOf(part), side_).points[part]; }
  PixelPosition Predicted(int shape, int part) const {
    return framed_(model_.Template(shape, side_).points[part]);
  }

  // Calls `visit(cell, response)` for the cells of a window at which the part may lie.
  template <typename Visit>
  void ForEachResponse(int shape, int part, const GridWindow& window, Visit visit) const {
    const auto kernels = model_.Kernels(shape, part, side_);
    cells_.ForEach(ClassOfPart(part, SpacingOf(shape)), window,
                   [&](PixelPosition cell) { visit(cell, cells_.Response(cell, kernels)); });
  }

  // `offsets` is the window relative to the part's predicted cell.
  void AddToProfile(int shape, int part, const GridWindow& offsets, int PixelPosition::*axis,
                    ShiftProfile& profile) const {
    const PixelPosition predicted = Predicted(shape, part);
    ForEachResponse(
        shape, part, Overlap(Moved(offsets, predicted), area_.reach),
        [&](PixelPosition cell, double response) { profile.Add(cell.*axis - predicted.*axis, response); });
  }

  static GridWindow SideWindow(bool leftwards, int top, int bottom) {
    return {leftwards ? -kSideReach : 0, top, leftwards ? 0 : kSideReach, bottom};
  }

  // Outwards, to the first column that responds well.
  int SlideFarSide() const {
    ShiftProfile profile(ColumnProfileLength(area_));
    for (const int part : kFarSideParts) {
      AddToProfile(shape_, part, SideWindow(!ThumbOnLeft(), -1, 1), &PixelPosition::x, profile);
    }
    const double peak = ProfileMax(profile.Sums()).value;
    if (peak <= 0) return 0;
    const double threshold = std::min(kFarSidePeakShare * peak, kFarSideEnough);
    return profile.ShiftAt((ThumbOnLeft() ? FirstAtLeast : LastAtLeast)(profile.Sums(), threshold));
  }

  // Likewise, trying the thumbs of all three spacings; the one that responds best is kept.
  int SlideThumbSide() {
    double best = 0;
    int shift = 0;
    for (const FingerSpacing spacing : kFingerSpacings) {
      const int shape = WithSpacing(shape_, spacing);
      ShiftProfile profile(ColumnProfileLength(area_));
      for (const int part : kThumbSideParts) {
        const GridWindow window = part == kThumbGapBottom
                                      ? SideWindow(ThumbOnLeft(), -kThumbGapRows, kThumbGapRows)
                                      : SideWindow(ThumbOnLeft(), 0, 1);
        AddToProfile(shape, part, window, &PixelPosition::x, profile);
      }
      const double threshold = ProfilePercentile(profile.Sums(), 0, kThumbSidePercentile, kPercentileBins);
      const int index = (ThumbOnLeft() ? LastAtLeast : FirstAtLeast)(profile.Sums(), threshold);
      if (index == kNotInProfile || profile.Sums()[index] <= best) continue;
      best = profile.Sums()[index];
      shift = profile.ShiftAt(index);
      thumbShape_ = shape;
    }
    return shift;
  }

  // The flanks of the gaps respond all the way up the fingers, so the line belongs at the foot of the peak.
  int SlideFingerLine() const {
    ShiftProfile profile(2 * (area_.reach.Height() - 1));
    for (const int part : kFingerLineParts) {
      AddToProfile(shape_, part, kFingerLineWindow, &PixelPosition::y, profile);
    }
    const auto sums = profile.Sums();
    const double peak = ProfileMax(sums).value;
    // Where nothing responds the line stays: a shift of minus half the profile would lift it off the hand.
    if (peak <= 0) return 0;
    const double high = std::max(ProfilePercentile(sums, 0, kFingerLinePercentile, kPercentileBins),
                                 kFingerLinePeakShare * peak);
    const double lowestPeak = sums[LastAtLeast(sums, std::min(high, peak))];
    return profile.ShiftAt(LastAtLeast(sums, std::min(kFingerLineFootShare * lowestPeak, kFingerLineEnough)));
  }

  Slid ApplyShifts(int thumbShift, int fingerShift, int farShift) const {
    Slid slid;
    const auto slide = [&](std::span<const HandPart> group, int shape, int dx, int dy) {
      for (const int part : group) {
        slid.parts[part] = {Predicted(shape, part).x + dx, Predicted(shape, part).y + dy};
      }
    };
    slide(kThumbSideParts, thumbShape_, thumbShift, 0);
    slide(kFarSideParts, shape_, farShift, 0);
    slid.endsFromSides = {{{kIndexEdge, slid.parts[kIndexEdge]}, {kLittleEdge, slid.parts[kLittleEdge]}}};
    slide(kFingerLineParts, shape_, 0, fingerShift);
    // The parts after the finger line, down the far side and the heels, move up or down with it as well.
    for (int part = kLittleEdge + 1; part < kBasicPartCount; ++part) slid.parts[part].y += fingerShift;
    return slid;
  }

  EngineVector<PixelPosition> AnchorsAround(PixelPosition cell, bool onLeft, const GridWindow& placed) const {
    const int out = NearestCell(kAnchorReachOut * placed.Width());
    const int in = NearestCell(kAnchorReachIn * placed.Width());
    const GridWindow offsets{onLeft ? -out : -in, -NearestCell(kAnchorReachUp * placed.Height()),
                             onLeft ? in : out, NearestCell(kAnchorReachDown * placed.Height())};
    EngineVector<PixelPosition> anchors;
    cells_.ForEach(CellClass::kCloseGapCorner, Moved(offsets, cell),
                   [&](PixelPosition anchor) { anchors.push_back(anchor); });
    return anchors;
  }

  // Tries every pair of corners as the outer flanks of the first and the last gap. Their columns give the
  // horizontal scale, their distance the vertical one.
  std::optional<Scaling> FitBetweenAnchors(std::span<const PixelPosition, kBasicPartCount> slid) const {
    const Vec2 first = ToVec2(TemplatePoint(kFirstGapNear));
    const Vec2 span = ToVec2(TemplatePoint(kLastGapFar)) - first;
    if (span.x == 0) return std::nullopt;
    const GridWindow placed = BoundsOf(slid);
    const auto firstAnchors = AnchorsAround(slid[kFirstGapNear], ThumbOnLeft(), placed);
    const auto lastAnchors = AnchorsAround(slid[kLastGapFar], !ThumbOnLeft(), placed);

    ResponseCache responses(cells_.GridSize());
    std::optional<Scaling> best;
    double bestScore = 0;
    for (const PixelPosition from : firstAnchors) {
      for (const PixelPosition to : lastAnchors) {
        const Vec2 seen = ToVec2(to) - ToVec2(from);
        const Scaling scaling{.pivot = first + span / 2,
                              .scale = {seen.x / span.x, std::sqrt(SquaredNorm(seen) / SquaredNorm(span))},
                              .origin = ToVec2(from) + seen / 2};
        const double score = scaling.scale.x > 0 ? Score(scaling, responses) : 0;
        if (score <= bestScore) continue;
        bestScore = score;
        best = scaling;
      }
    }
    return best;
  }

  // Thousands of anchor pairs put each part on the same few cells. Negative: not worked out yet.
  struct CachedResponses {
    CachedResponses() { ofPart.fill(-1); }
    std::array<float, kBasicPartCount> ofPart;
  };
  using ResponseCache = Plane<CachedResponses>;

  double Score(const Scaling& scaling, ResponseCache& responses) const {
    double score = 0;
    for (int part = 0; part < kBasicPartCount; ++part) {
      const PixelPosition cell = scaling(TemplatePoint(part));
      if (!responses.Contains(cell.x, cell.y)) continue;
      float& response = responses(cell.x, cell.y).ofPart[part];
      if (response < 0) response = static_cast<float>(ResponseAt(part, cell));
      score += response;
    }
    return score;
  }

  double ResponseAt(int part, PixelPosition cell) const {
    const int shape = ShapeOf(part);
    if (!cells_.Is(ClassOfPart(part, SpacingOf(shape)), cell)) return 0;
    return cells_.Response(cell, model_.Kernels(shape, part, side_));
  }

  // The thumb moves on its own, so its gap gets a search of its own.
  PixelPosition FindThumbGap(PixelPosition gap, PixelPosition base) const {
    const double distance = Length(ToVec2(gap) - ToVec2(base));
    const int outwards = NearestCell(model_.thumbGapReachOut * distance);
    const int inwards = NearestCell(model_.thumbGapReachIn * distance);
    const int rows = NearestCell(kThumbGapVerticalReach * distance);
    const GridWindow offsets{ThumbOnLeft() ? -outwards : -inwards, -rows, ThumbOnLeft() ? inwards : outwards,
                             rows};
    PixelPosition best = gap;
    double bestResponse = 0;
    ForEachResponse(thumbShape_, kThumbGapBottom, Moved(offsets, gap),
                    [&](PixelPosition cell, double response) {
                      if (response <= bestResponse) return;
                      bestResponse = response;
                      best = cell;
                    });
    return best;
  }

  int shape_;
  int thumbShape_;
  ThumbSide side_;
  const SearchArea& area_;
  const CandidateCells& cells_;
  const DetectorModel& model_;
  Scaling framed_;
};

}  // namespace

SearchArea MakeSearchArea(const GridWindow& handBox, const DetectorModel& model) {
  const auto limit = [](int centre, int edge, double fraction, int cells) {
    return std::clamp(NearestCell(centre + (edge - centre) * fraction), 0, cells - 1);
  };
  const Size grid = model.searchGrid.size;
  const auto limits = [&](double BandFractions::*end) {
    return GridWindow{limit(handBox.CentreX(), handBox.left, model.leftBand.*end, grid.width),
                      limit(handBox.CentreY(), handBox.top, model.topBand.*end, grid.height),
                      limit(handBox.CentreX(), handBox.right, model.rightBand.*end, grid.width),
                      limit(handBox.CentreY(), handBox.bottom, model.bottomBand.*end, grid.height)};
  };
  const GridWindow inner = limits(&BandFractions::inner);
  const GridWindow outer = limits(&BandFractions::outer);
  return {.handBox = handBox,
          .frame = outer,
          .reach = {std::min(inner.left, outer.left), std::min(inner.top, outer.top),
                    std::max(inner.right, outer.right), std::max(inner.bottom, outer.bottom)}};
}

std::optional<PartPositions> PlaceShape(int shape, ThumbSide side, const SearchArea& area,
                                        const CandidateCells& cells, const DetectorModel& model) {
  const GridWindow& bounds = model.Template(shape, side).bounds;
  if (bounds.left == bounds.right || bounds.top == bounds.bottom) return std::nullopt;
  if (ColumnProfileLength(area) > kMaxProfileLength) return std::nullopt;
  return ShapePlacement(shape, side, area, cells, model).Run();
}

}  // namespace kel
