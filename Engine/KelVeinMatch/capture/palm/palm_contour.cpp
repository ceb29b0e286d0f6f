#include "capture/palm/palm_contour.h"

#include <algorithm>
#include <array>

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

}  // namespace

Image RasterisePalmContour(Size size, const PalmEllipse& ellipse, const ContourRadii& radii) {
  const auto byAngle = InterpolateRadii(radii);
  const auto [shortest, longest] = std::ranges::minmax(byAngle);
  const EllipseFrame frame(ellipse);
  Image mask(size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // Only the pixels between the shortest and the longest radius need their angle.
      const double radius = frame.OfPixel(x, y).Radius();
      if (radius > longest) continue;
      if (radius <= shortest || radius <= byAngle[CalcAngleBin(x - ellipse.centreX, y - ellipse.centreY)]) {
        mask(x, y) = kMaskSet;
      }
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
