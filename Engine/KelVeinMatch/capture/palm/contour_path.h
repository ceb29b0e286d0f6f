// Chooses the cheapest closed outline through one of a few candidate points per direction.
#pragma once

#include <array>
#include <span>

#include "base/small_matrix.h"

namespace kel {

/// Directions around the ellipse centre, evenly spaced from +x toward +y.
inline constexpr int kContourDirections = 32;
inline constexpr int kMaxContourCandidates = 8;

struct ContourCandidate {
  double radius = 0;  ///< Elliptic.
  Vec2 point;
  double cost = 0;
};

/// The candidates of one direction, at least one.
struct DirectionCandidates {
  std::array<ContourCandidate, kMaxContourCandidates> candidate;
  int count = 0;

  std::span<const ContourCandidate> All() const { return std::span(candidate).first(count); }
};

using ContourCandidates = std::array<DirectionCandidates, kContourDirections>;
using ContourRadii = std::array<double, kContourDirections>;

/// The direction that ends the cheapest run of three candidates: there the outline is surest.
int ChooseStartDirection(const ContourCandidates& candidates);

/// Minimises the candidates' costs, the jumps in radius and the concave turns, by dynamic programming once
/// around from `start`. The turns that close the ring count only when the best ending is chosen.
ContourRadii FindContourPath(const ContourCandidates& candidates, int start);

}  // namespace kel
