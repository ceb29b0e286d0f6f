/*
 * Picks the image point for one model landmark by a weighted nearest-neighbour search. The
 * landmark's number and the caller's rules first settle a weight and a gate. The weight then
 * shapes the distance and also goes back with the pair, so the caller can weigh a miss just as the
 * search did.
 */
#include "geometry/pose/landmark_pairing.h"

#include <array>
#include <cmath>
#include <limits>

#include "base/numeric.h"
#include "geometry/pose/hand_model.h"

namespace kel {
namespace {

// clang-format off
constexpr std::array<Vec2, kLandmarkCount> kLandmarkWeights{{
    {0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5},                                      // The thumb.
    {1.5, 1.5}, {0.3, 0.3}, {0.5, 0.3},                                      // The near edge from the gap up.
    {0.3, 0.5}, {0.3, 0.5}, {0.3, 0.5}, {0.3, 0.5}, {0.3, 0.5}, {0.3, 0.5},  // The valleys.
    {1.0, 0.3}, {0.5, 0.5}, {0.5, 0.5},                                      // The far edge.
    {0.5, 0.5}, {0.5, 0.5},                                                  // The wrist.
}};
// clang-format on

constexpr Vec2 kFullWeight{1, 1};
constexpr double kFarEdgeGate = 25;

bool IsOnFarEdge(int landmark) { return landmark == kFarEdgeUpper || landmark == kFarEdgeLower; }

Vec2 WeightOf(int landmark, const PairingRules& rules) {
  const bool stressed = rules.stressEdges && (landmark == kWristNear || IsOnFarEdge(landmark));
  return stressed ? kFullWeight : kLandmarkWeights[landmark];
}

// The gate limits the weighted distance, so the weight changes its reach. A far-edge point at
// weight 0.5 is paired up to 25 / √0.5 ≈ 35 pixels away, but only up to 25 once the edges are
// stressed. Landmarks with an infinite gate take their nearest candidate, however far it lies.
double GateOf(int landmark, const PairingRules& rules) {
  if (landmark == kWristNear) return rules.nearWristGate;
  if (landmark == kWristFar) return rules.farWristGate;
  return IsOnFarEdge(landmark) ? kFarEdgeGate : std::numeric_limits<double>::infinity();
}

}  // namespace

std::optional<LandmarkPair> PairLandmark(int landmark, Vec2 projected, const LandmarkCandidates& candidates,
                                         const PairingRules& rules) {
  if (!IsPalmLandmark(landmark)) return std::nullopt;
  const Vec2 weight = WeightOf(landmark, rules);
  const double gate = GateOf(landmark, rules);
  std::optional<LandmarkPair> pair;
  double least = std::numeric_limits<double>::infinity();
  for (const Vec2 candidate : candidates[landmark]) {
    const Vec2 miss = candidate - projected;
    const double distance = std::sqrt(weight.y * Square(miss.y) + weight.x * Square(miss.x));
    // Both tests fail for NaN, and the strict one also rejects an infinite distance where the gate
    // is infinite.
    if (distance <= gate && distance < least) {
      least = distance;
      pair = {candidate, weight};
    }
  }
  return pair;
}

}  // namespace kel
