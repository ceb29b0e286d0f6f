/*
 * Draws the line under the fingers from the detected landmarks and turns it into a mask. Landmarks
 * are cells of the search grid, the boundary is in fine cells, and the mask has a size of its own,
 * so each step converts coordinates. A boundary value below 1 means that the column has no line.
 */
#include "geometry/detector/finger_boundary.h"

#include <algorithm>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr int kLeastPartCount = 13;
constexpr int kRowsBelowLandmarks = 2;
constexpr int kMaskClearance = 8;

bool HasWholeFingerLine(const FoundParts& landmarks) {
  const auto found = [](const std::optional<FoundPart>& landmark) { return landmark.has_value(); };
  return std::all_of(&landmarks[kIndexEdge], &landmarks[kLittleEdge + 1], found) &&
         std::ranges::count_if(landmarks, found) >= kLeastPartCount;
}

/// Where segments overlap, the upper one holds.
void AddSegment(PixelPosition from, PixelPosition to, FingerBoundary& boundary) {
  if (from.x == 0 || from.x == to.x) return;
  // Equal columns were ruled out above, so the slope never divides by zero.
  if (from.x > to.x) std::swap(from, to);
  const double slope = static_cast<double>(to.y - from.y) / (to.x - from.x);
  const int first = kFineCellsPerCell * from.x;
  // Includes both fine columns of the last cell. From (4, 10) to (7, 13) the columns are 8 to 15
  // and the rows 22 to 29. The next segment starts at column 14, hence the overlap.
  const int end = std::min(kFineCellsPerCell * (to.x + 1), kCellGrid.width);
  for (int column = first; column < end; ++column) {
    const int row =
        Truncate(kFineCellsPerCell * from.y + (column - first) * slope + 0.5) + kRowsBelowLandmarks;
    if (boundary[column] < 1 || boundary[column] > row) boundary[column] = row;
  }
}

}  // namespace

FingerBoundary TraceFingerBoundary(const FoundParts& landmarks) {
  FingerBoundary boundary{};
  if (!HasWholeFingerLine(landmarks)) return boundary;
  // Dereferencing is allowed because `HasWholeFingerLine` has found all these parts.
  for (int part = kIndexEdge; part < kLittleEdge; ++part) {
    AddSegment(landmarks[part]->cell, landmarks[part + 1]->cell, boundary);
  }
  return boundary;
}

Image RenderFingerMask(const FingerBoundary& boundary, Size size) {
  Image mask(size);
  for (int y = 0; y < size.height; ++y) {
    // Adding the clearance to the row ends the mask early: with as many mask rows as grid rows, a
    // limit of 22 sets rows 0 to 14.
    const int row = kCellGrid.height * y / size.height + kCellGrid.height * kMaskClearance / size.height;
    for (int x = 0; x < size.width; ++x) {
      const int limit = boundary[kCellGrid.width * x / size.width];
      if (limit >= 1 && row <= limit) mask(x, y) = kMaskSet;
    }
  }
  return mask;
}

}  // namespace kel
