/*
 * Measures how far the hand mask falls short of the outline drawn through the landmarks. Each
 * stretch of outline is reduced to one crossing per row or column, and from there a walk goes
 * inwards until it meets the mask. When the gaps of one walk direction add up to enough, they are
 * drawn as fading bands into an image shared by all stretches, whose set cells are finally
 * compared with the mask's. The bands can then be rendered at another size.
 */
#include "geometry/detector/outline_gap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric.h"
#include "imaging/threshold.h"

namespace kel {
namespace {

constexpr int kLeastGap = 2;
// Applies to each stretch and walk direction separately: seven lanes with a gap of 2 sum to 14 and
// are dropped, eight sum to 16 and are drawn.
constexpr int kToleratedGapSum = 15;
constexpr double kToleratedShare = 0.07;

/// A stretch of the outline, through consecutive parts.
struct Stretch {
  int firstPart = 0;
  int lastPart = 0;
  double fading = 0;  // The band ends at exp(−fading) of its full value.
  int rowStep = 0;    // The way into a hand whose thumb is on the left; 0 for no walk along the rows.
  int columnStep = 0;
};

// Relies on the parts being numbered in order along the outline, as neighbours in number are
// joined by straight lines. A stretch with both steps is walked twice, once along rows and once
// along columns.
constexpr std::array<Stretch, 5> kStretches{{
    {kThumbBase, kIndexEdge, 1.5, 1, 0},
    {kThumbGapBottom, kFirstGapNear, 1.5, 1, 1},
    {kFarSideUpper, kFarHeel, 1.5, -1, 1},
    {kLastGapNear, kFarSideUpper, 1.0, -1, 0},
    {kFirstGapNear, kLastGapFar, 0.5, 0, 1},
}};

/// Walks along the rows or along the columns. Either is a "lane" here, with positions along it.
class LaneWalk {
 public:
  LaneWalk(bool alongRows, int step, ImageView mask) : alongRows_(alongRows), step_(step), mask_(mask) {}

  // All lanes are measured before any is drawn, because the sum decides for the stretch as a
  // whole.
  void DrawGaps(const Stretch& stretch, const FoundParts& landmarks, MutableImageView bands) const {
    const Starts starts = Rasterise(stretch, landmarks);
    EngineVector<int> gaps(starts.size());
    int sum = 0;
    for (int lane = 0; lane < std::ssize(starts); ++lane) {
      if (starts[lane]) gaps[lane] = MeasureGap(lane, *starts[lane]);
      sum += gaps[lane];
    }
    if (sum <= kToleratedGapSum) return;
    for (int lane = 0; lane < std::ssize(starts); ++lane) {
      if (gaps[lane] > 0) DrawBand(lane, *starts[lane], gaps[lane], stretch.fading, bands);
    }
  }

 private:
  // Where the outline crosses each lane.
  using Starts = EngineVector<std::optional<int>>;

  struct LanePoint {
    int lane = 0;
    int position = 0;
  };

  PixelPosition CellAt(int lane, int position) const {
    return alongRows_ ? PixelPosition{position, lane} : PixelPosition{lane, position};
  }

  // Landmark cells are on the search grid, while lanes and positions are on the fine grid of the
  // mask.
  LanePoint PointOf(const FoundPart& landmark) const {
    const int x = kFineCellsPerCell * landmark.cell.x;
    const int y = kFineCellsPerCell * landmark.cell.y;
    return alongRows_ ? LanePoint{y, x} : LanePoint{x, y};
  }

  // Of several crossings of a lane, the innermost holds.
  Starts Rasterise(const Stretch& stretch, const FoundParts& landmarks) const {
    Starts starts(alongRows_ ? mask_.Height() : mask_.Width());
    for (int part = stretch.firstPart; part < stretch.lastPart; ++part) {
      // A missing part leaves its lanes without a crossing, rather than joining the parts on
      // either side of it.
      if (!landmarks[part] || !landmarks[part + 1]) continue;
      LanePoint from = PointOf(*landmarks[part]);
      LanePoint to = PointOf(*landmarks[part + 1]);
      // Such a line has no slope over the lanes and would divide by zero below.
      if (from.lane == to.lane) continue;
      if (from.lane > to.lane) std::swap(from, to);
      const double slope = static_cast<double>(to.position - from.position) / (to.lane - from.lane);
      for (int lane = from.lane; lane <= to.lane && lane < std::ssize(starts); ++lane) {
        const int position = Round(from.position + (lane - from.lane) * slope);
        // With step 1 the larger position is further in, with step −1 the smaller: of crossings at
        // 12 and 15, the first keeps 15 and the second 12.
        if (!starts[lane] || (position - *starts[lane]) * step_ > 0) starts[lane] = position;
      }
    }
    return starts;
  }

  // 0 for a gap too small to count, and for a walk that misses the mask.
  int MeasureGap(int lane, int start) const {
    // Ends at the mask or at the image border, which needs a step other than 0; `FindOutlineGaps`
    // skips the zero steps.
    for (int gap = 0;; ++gap) {
      const auto [x, y] = CellAt(lane, start + gap * step_);
      if (!mask_.Contains(x, y)) return 0;
      if (mask_(x, y) != 0) return gap >= kLeastGap ? gap : 0;
    }
  }

  void DrawBand(int lane, int start, int gap, double fading, MutableImageView bands) const {
    // Goes on over the first two mask cells, so the band overlaps the mask's edge.
    for (int walked = 0; walked <= gap + 1; ++walked) {
      const auto [x, y] = CellAt(lane, start + walked * step_);
      if (!bands.Contains(x, y)) return;
      // For a gap of 4 and a fading of 1.5, the value is 255 at the outline, 175 after two cells,
      // 56 at the first mask cell and 24 at the next.
      const auto value = Truncate<uint8_t>(kMaskSet * std::exp(-Square(walked) * fading / Square(gap)));
      // Where bands cross, the stronger value stays. The floor of 1 keeps each drawn cell set for
      // the count in `FindOutlineGaps`.
      bands(x, y) = std::max({bands(x, y), value, uint8_t{1}});
    }
  }

  bool alongRows_;
  int step_;
  ImageView mask_;
};

}  // namespace

OutlineGaps FindOutlineGaps(const FoundParts& landmarks, ThumbSide side, ImageView fineMask) {
  Image bands(fineMask.GetSize());
  for (const Stretch& stretch : kStretches) {
    // A thumb on the right mirrors the hand left to right, so only the steps along the rows change
    // sign.
    const int rowStep = side == ThumbSide::kLeft ? stretch.rowStep : -stretch.rowStep;
    if (rowStep != 0) LaneWalk(true, rowStep, fineMask).DrawGaps(stretch, landmarks, bands);
    if (stretch.columnStep != 0) {
      LaneWalk(false, stretch.columnStep, fineMask).DrawGaps(stretch, landmarks, bands);
    }
  }
  // Counts cells regardless of brightness. The limit is cut to a whole number: a mask of 1010
  // cells gives 70.7, so 71 band cells are excessive.
  const bool excessive = CountSetPixels(bands) > Truncate(kToleratedShare * CountSetPixels(fineMask));
  return {std::move(bands), excessive};
}

Image RenderGapImage(ImageView bands, Size size) {
  struct Mean {
    int sum = 0;
    int count = 0;
  };
  Plane<Mean> means(size);
  for (int row = 0; row < bands.Height(); ++row) {
    const int centreY = row * size.height / bands.Height();
    for (int column = 0; column < bands.Width(); ++column) {
      const int centreX = column * size.width / bands.Width();
      // A cell whose three-by-three block would cross the border is left out entirely, which keeps
      // the row spans below in range.
      if (!size.Contains(centreX - 1, centreY - 1) || !size.Contains(centreX + 1, centreY + 1)) continue;
      for (int y = centreY - 1; y <= centreY + 1; ++y) {
        for (Mean& mean : means.Row(y).subspan(centreX - 1, 3)) {
          mean.sum += bands(column, row);
          // Zero cells count too, so a lone 255 among three cells gives 85.
          ++mean.count;
        }
      }
    }
  }
  Image image(size);
  std::ranges::transform(means.Pixels(), image.Pixels().begin(), [](Mean mean) {
    // When enlarging, some pixels may be reached by no cell; they become 0 instead of dividing by
    // zero.
    return static_cast<uint8_t>(mean.count > 0 ? mean.sum / mean.count : 0);
  });
  return image;
}

}  // namespace kel
