/*
 * Finds, for each grid cell, the small shift that gets the most votes from the mapped points. The
 * vote fills displacements and weights, smoothing replaces only the displacements, and the spread
 * measures how far neighbouring cells disagree. A cell without votes has weight 0, so it never
 * sways its neighbours.
 */
#include "matching/displacement_field.h"

#include <algorithm>
#include <cstdlib>

#include "base/numeric.h"

namespace kel {
namespace {

/// The points up to this far from the nearest one, in the list and in pixels, vote along with it: across a
/// line the shift is known, but along it any of them may be the true partner.
constexpr int kVoterReach = 2;

template <typename Visit>
void ForEachNeighbour(int cell, Visit visit) {
  if (cell >= kGridSide) visit(cell - kGridSide);
  if (cell < kGridCells - kGridSide) visit(cell + kGridSide);
  // The column tests keep the last cell of one row from pairing with the first of the next.
  if (cell % kGridSide > 0) visit(cell - 1);
  if (cell % kGridSide < kGridSide - 1) visit(cell + 1);
}

bool WithinReach(const MatchPoint& point, PixelPosition from, int reach) {
  return std::abs(point.x - from.x) <= reach && std::abs(point.y - from.y) <= reach;
}

}  // namespace

WeightedField BuildDisplacementField(std::span<const PixelPosition> mapped, const MatchRecord& second,
                                     int radius) {
  const int side = 2 * radius + 1;
  Plane<uint32_t> ballots({side * side, kGridCells});
  const int lastPoint = static_cast<int>(second.points.size()) - 1;
  for (const PixelPosition at : mapped) {
    const SeedCell* near = second.FindNear(at, kSeedDistanceScale * radius);
    if (near == nullptr || !WithinReach(second.points[near->index], at, radius)) continue;
    const PixelPosition nearest = second.points[near->index].Position();
    const auto ballot = ballots.Row(FieldIndex(second.size, at.x, at.y));
    const int last = std::min(near->index + kVoterReach, lastPoint);
    for (int i = std::max(near->index - kVoterReach, 0); i <= last; ++i) {
      const MatchPoint& voter = second.points[i];
      // Neighbours in the list may lie apart in the image, hence the first test; the second keeps
      // the ballot index inside its row.
      if (!WithinReach(voter, nearest, kVoterReach) || !WithinReach(voter, at, radius)) continue;
      // With radius 5 the side is 11 and the shift (2, −1) is entry 4 · 11 + 7 = 51, which the
      // remainder and quotient by 11 turn back below.
      ++ballot[(voter.y - at.y + radius) * side + voter.x - at.x + radius];
    }
  }

  WeightedField votes;
  for (int cell = 0; cell < kGridCells; ++cell) {
    const auto ballot = ballots.Row(cell);
    // Of equal counts the first wins: the smallest dy, then the smallest dx.
    const auto winner = std::ranges::max_element(ballot);
    if (*winner == 0) continue;
    const auto choice = winner - ballot.begin();
    votes.field[cell] = {static_cast<int8_t>(choice % side - radius),
                         static_cast<int8_t>(choice / side - radius)};
    // The weight is floor(log2(votes)) + 1; a cell holds fewer than 2³¹ votes.
    votes.weights[cell] = HighestBit(static_cast<int32_t>(*winner)) + 1;
  }
  return votes;
}

void SmoothDisplacementField(WeightedField& votes) {
  // The copy lets every cell see its neighbours as they were before the pass, whatever the cell
  // order.
  const DisplacementField old = votes.field;
  for (int cell = 0; cell < kGridCells; ++cell) {
    int pullX = 0;
    int pullY = 0;
    int weight = 0;
    ForEachNeighbour(cell, [&](int other) {
      pullX += votes.weights[other] * (old[other].dx - old[cell].dx);
      pullY += votes.weights[other] * (old[other].dy - old[cell].dy);
      weight += votes.weights[other];
    });
    // Without voting neighbours both pulls are 0, so dividing by 1 leaves the displacement as it
    // was.
    weight = std::max(weight, 1);
    votes.field[cell] = {Round<int8_t>(old[cell].dx + 0.5 * pullX / weight),
                         Round<int8_t>(old[cell].dy + 0.5 * pullY / weight)};
  }
}

FieldValues CalcDisplacementSpread(const WeightedField& votes) {
  const DisplacementField& field = votes.field;
  FieldValues spread{};
  for (int cell = 0; cell < kGridCells; ++cell) {
    int sum = 0;
    int weight = 0;
    ForEachNeighbour(cell, [&](int other) {
      sum += votes.weights[other] *
             (std::abs(field[other].dx - field[cell].dx) + std::abs(field[other].dy - field[cell].dy));
      weight += votes.weights[other];
    });
    // The whole-number division comes before the doubling, so a sum of 7 over weight 2 gives 6.
    spread[cell] = 2 * (sum / std::max(weight, 1));
  }
  return spread;
}

}  // namespace kel
