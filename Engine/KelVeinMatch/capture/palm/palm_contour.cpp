#include "capture/palm/palm_contour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "capture/palm/contour_candidates.h"
#include "imaging/morphology.h"

namespace kel {
namespace {

constexpr SourceFile kFile{22};

std::array<double, kAngleBins> InterpolateRadii(const ContourRadii& radii) {
  constexpr int kSteps = kAngleBins / kContourDirections;
  std::array<double, kAngleBins> byAngle;
  for (int bin = 0; bin < kAngleBins; ++bin) {
    const int direction = bin / kSteps;
    const int step = bin % kSteps;
    byAngle[bin] =
        ((kSteps - step) * radii[direction] + step * radii[(direction + 1) % kContourDirections]) / kSteps;
  }
  return byAngle;
}

constexpr int kOctants = 8;

/// The largest square whose root is at most `radius`. As the square root is correctly rounded and so never
/// falls as its argument grows, sqrt(q) <= radius holds exactly when q <= that square. Empty for a radius
/// that is negative or not finite.
std::optional<double> FindLargestSquareWithin(double radius) {
  if (!std::isfinite(radius) || radius < 0) return std::nullopt;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  double square = radius * radius;
  while (std::sqrt(square) > radius) square = std::nextafter(square, 0.0);
  while (std::sqrt(std::nextafter(square, kInfinity)) <= radius) square = std::nextafter(square, kInfinity);
  return square;
}

/// Radii compared by their squares: `shortest` and `longest` are the largest squares within them.
struct SquaredRange {
  double shortest = 0;
  double longest = 0;
};

std::optional<SquaredRange> SquareRange(double shortest, double longest) {
  const auto low = FindLargestSquareWithin(shortest);
  const auto high = FindLargestSquareWithin(longest);
  if (!low || !high) return std::nullopt;
  return SquaredRange{*low, *high};
}

/// The shortest and the longest interpolated radius that a pixel of each eighth of the turn, from +x toward
/// +y, can meet. Each eighth takes its bins and one more on either side, more than the rounding of a
/// direction near its ends can move the bin.
std::optional<std::array<SquaredRange, kOctants>> FindOctantRanges(
    const std::array<double, kAngleBins>& byAngle) {
  constexpr int kBinsPerOctant = kAngleBins / kOctants;
  std::array<SquaredRange, kOctants> ranges;
  for (int octant = 0; octant < kOctants; ++octant) {
    double shortest = byAngle[octant * kBinsPerOctant];
    double longest = shortest;
    for (int bin = octant * kBinsPerOctant - 1; bin <= (octant + 1) * kBinsPerOctant + 1; ++bin) {
      const double radius = byAngle[(bin + kAngleBins) % kAngleBins];
      shortest = std::min(shortest, radius);
      longest = std::max(longest, radius);
    }
    const auto range = SquareRange(shortest, longest);
    if (!range) return std::nullopt;
    ranges[octant] = *range;
  }
  return ranges;
}

/// The eighth of the turn whose closed range of directions holds that of (dx, dy).
int FindOctant(double dx, double dy) {
  const bool steep = std::abs(dy) > std::abs(dx);
  if (dy >= 0) {
    if (dx >= 0) return steep ? 1 : 0;
    return steep ? 2 : 3;
  }
  if (dx < 0) return steep ? 5 : 4;
  return steep ? 6 : 7;
}

}  // namespace

Image RasterisePalmContour(Size size, const PalmEllipse& ellipse, const ContourRadii& radii) {
  const auto byAngle = InterpolateRadii(radii);
  const auto [shortest, longest] = std::ranges::minmax(byAngle);
  const EllipseFrame frame(ellipse);
  Image mask(size);
  const auto inside = [&](int x, int y, double radius) {
    return radius <= shortest || radius <= byAngle[CalcAngleBin(x - ellipse.centreX, y - ellipse.centreY)];
  };
  const auto whole = SquareRange(shortest, longest);
  const auto octants = FindOctantRanges(byAngle);
  if (!whole || !octants) {
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const double radius = frame.OfPixel(x, y).Radius();
        if (radius <= longest && inside(x, y, radius)) mask(x, y) = kMaskSet;
      }
    }
    return mask;
  }
  // Only the pixels between the shortest and the longest radius of their eighth of the turn need their angle,
  // and only those their radius.
  EngineVector<double> squares(size.width);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) squares[x] = frame.OfPixel(x, y).SquaredRadius();
    for (int x = 0; x < size.width; ++x) {
      const double square = squares[x];
      if (square > whole->longest) continue;
      const SquaredRange& range = (*octants)[FindOctant(x - ellipse.centreX, y - ellipse.centreY)];
      if (square > range.longest) continue;
      if (square <= range.shortest || inside(x, y, std::sqrt(square))) mask(x, y) = kMaskSet;
    }
  }
  return mask;
}

Image TracePalmContour(const SegmentedHand& hand, const PalmEllipse& ellipse,
                       std::span<const PalmEdgePoint> edgePoints, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const ContourCandidates candidates = BuildContourCandidates(hand, ellipse, edgePoints);
  const ContourRadii radii = FindContourPath(candidates, ChooseStartDirection(candidates));
  return ErodeMask(DilateMask(RasterisePalmContour(hand.dilatedMask.GetSize(), ellipse, radii), 1), 1);
}

}  // namespace kel
