/*
 * Finds where an edge curves most towards the background. FindStrongestBend asks BendAt about
 * every row from the given one down; BendAt compares the edge's course at three rows, and each
 * course rests on points averaged over three rows.
 */
#include "geometry/pose/silhouette/outline_bend.h"

#include <cmath>

namespace kel {
namespace {

constexpr int kStepRows = 2;
constexpr double kMinBend = 0.013962634015954637;  // Radians per pixel.

/// The edge's course through one of its points.
struct Course {
  Vec2 tangent;  ///< Points down the image.
  double stepBack = 0;
  double stepForward = 0;
};

std::optional<Vec2> SmoothedAt(const OutlineProfile& profile, int row) {
  const auto above = profile.At(row - 1);
  const auto here = profile.At(row);
  const auto below = profile.At(row + 1);
  if (!above || !here || !below) return std::nullopt;
  return (*above + *here + *below) / 3;
}

std::optional<Course> CourseAt(const OutlineProfile& profile, int row) {
  const auto before = SmoothedAt(profile, row - kStepRows);
  const auto here = SmoothedAt(profile, row);
  const auto after = SmoothedAt(profile, row + kStepRows);
  if (!before || !here || !after) return std::nullopt;
  const Vec2 back = *before - *here;
  const Vec2 forward = *after - *here;
  // Unit vectors let both sides weigh the same. The smoothed points lie two rows apart, so neither
  // length is zero.
  return Course{forward / Length(forward) - back / Length(back), Length(back), Length(forward)};
}

double TurnBetween(Vec2 from, Vec2 to) { return std::atan2(Cross2(from, to), DotN(from, to)); }

/// Radians per pixel, positive towards the background.
std::optional<double> BendAt(const OutlineProfile& profile, int row) {
  const auto before = CourseAt(profile, row - kStepRows);
  const auto here = CourseAt(profile, row);
  const auto after = CourseAt(profile, row + kStepRows);
  // Needs a column in every row from 5 above to 5 below, so the first and last five rows of an
  // edge have no bend.
  if (!before || !here || !after) return std::nullopt;
  // Turns of 0.04 radians over steps of 2 pixels make 0.02 per pixel, which passes kMinBend.
  const double leftwards = (TurnBetween(before->tangent, here->tangent) / here->stepBack +
                            TurnBetween(here->tangent, after->tangent) / here->stepForward) /
                           2;
  return profile.facesLeft ? leftwards : -leftwards;
}

}  // namespace

std::optional<int> FindStrongestBend(const OutlineProfile& profile, int firstRow) {
  std::optional<int> strongestRow;
  double strongest = 0;
  for (int row = firstRow; row <= profile.rows.last; ++row) {
    // A row without a measurable bend counts as 0 and is passed over; of equal bends the upper one
    // stays.
    const double bend = BendAt(profile, row).value_or(0);
    if (bend < kMinBend || bend <= strongest) continue;
    strongest = bend;
    strongestRow = row;
  }
  return strongestRow;
}

}  // namespace kel
