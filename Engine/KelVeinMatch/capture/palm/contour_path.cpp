#include "capture/palm/contour_path.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <span>
#include <utility>

#include "base/numeric.h"
#include "platform/allocators.h"

namespace kel {
namespace {

constexpr double kJumpWeight = 0.4;
constexpr double kNoPath = std::numeric_limits<double>::infinity();

int Wrapped(int direction) { return (direction + kContourDirections) % kContourDirections; }

double JumpCost(const ContourCandidate& a, const ContourCandidate& b) {
  return kJumpWeight * std::abs(a.radius - b.radius);
}

/// 0 for a convex bend of up to 90°, rising to 1 for a concave one of 90° or a full reversal. As it is never
/// negative, the searches skip it for a path that is too dear without it.
double TurnCost(const ContourCandidate& from, const ContourCandidate& over, const ContourCandidate& to) {
  const Vec2 in = over.point - from.point;
  const Vec2 out = to.point - over.point;
  const double ahead = out.x * in.x + out.y * in.y;
  const double inward = out.y * in.x - out.x * in.y;
  if (ahead >= 0 && inward >= 0) return 0;
  if (ahead <= 0 && inward <= 0) return 1;
  const double rightAngles = std::atan2(inward, ahead) / (kPi / 2);
  return rightAngles >= 0 ? rightAngles - 1 : -rightAngles;
}

/// The best path that ends with a given pair of candidates.
struct PathEnd {
  double cost = kNoPath;
  uint8_t before = 0;       ///< The candidate before that pair.
  uint8_t atStart = 0;      ///< Its candidate of the start direction,
  uint8_t beforeStart = 0;  ///< and that of the direction before.
};

/// By the candidate of a direction, then by that of the direction before.
using PathStep = std::array<std::array<PathEnd, kMaxContourCandidates>, kMaxContourCandidates>;

PathStep BeginPaths(const DirectionCandidates& previous, const DirectionCandidates& current) {
  PathStep step;
  for (uint8_t i = 0; i < current.count; ++i) {
    for (uint8_t j = 0; j < previous.count; ++j) {
      const ContourCandidate& to = current.candidate[i];
      const ContourCandidate& from = previous.candidate[j];
      step[i][j] = {.cost = to.cost + from.cost + JumpCost(to, from), .atStart = i, .beforeStart = j};
    }
  }
  return step;
}

/// The candidates k of the direction before last, by the cost of the paths that end with them and candidate
/// j, the cheapest first and equal ones by k.
using PathOrder = std::array<std::array<uint8_t, kMaxContourCandidates>, kMaxContourCandidates>;

PathOrder OrderPaths(const PathStep& paths, int previousCount, int earlierCount) {
  PathOrder order;
  for (int j = 0; j < previousCount; ++j) {
    const auto ks = std::span(order[j]).first(earlierCount);
    std::iota(ks.begin(), ks.end(), uint8_t{0});
    std::ranges::sort(ks, {}, [&](uint8_t k) { return std::pair(paths[j][k].cost, k); });
  }
  return order;
}

/// Each new pair takes the cheapest path through the turn it makes, the first candidate k of the cheapest on
/// a tie. As a turn costs nothing or more, the paths are tried from the cheapest on, until one costs more
/// before its turn than the best with it.
PathStep ExtendPaths(const PathStep& paths, const ContourCandidates& candidates, int direction) {
  const DirectionCandidates& current = candidates[Wrapped(direction)];
  const DirectionCandidates& previous = candidates[Wrapped(direction - 1)];
  const DirectionCandidates& earlier = candidates[Wrapped(direction - 2)];
  const PathOrder order = OrderPaths(paths, previous.count, earlier.count);
  constexpr uint8_t kNone = UINT8_MAX;
  PathStep step;
  for (int i = 0; i < current.count; ++i) {
    for (int j = 0; j < previous.count; ++j) {
      PathEnd& best = step[i][j];
      uint8_t bestK = kNone;
      for (const uint8_t k : std::span(order[j]).first(earlier.count)) {
        const PathEnd& path = paths[j][k];
        if (path.cost > best.cost) break;
        // Only an equal path of a smaller k could still tie and win, and only without a turn.
        if (path.cost == best.cost && (bestK == kNone || k > bestK)) continue;
        const double cost =
            path.cost + TurnCost(earlier.candidate[k], previous.candidate[j], current.candidate[i]);
        if (cost < best.cost || (cost == best.cost && k < bestK)) {
          best = {cost, k, path.atStart, path.beforeStart};
          bestK = k;
        }
      }
      best.cost =
          best.cost + JumpCost(current.candidate[i], previous.candidate[j]) + current.candidate[i].cost;
    }
  }
  return step;
}

struct CandidatePair {
  int current = 0;
  int previous = 0;
};

/// The last two candidates of the path that is cheapest once it is joined to its own beginning.
CandidatePair ClosePaths(const PathStep& paths, const ContourCandidates& candidates, int start) {
  const DirectionCandidates& current = candidates[Wrapped(start - 2)];
  const DirectionCandidates& previous = candidates[Wrapped(start - 3)];
  CandidatePair best;
  double bestCost = kNoPath;
  for (int i = 0; i < current.count; ++i) {
    for (int j = 0; j < previous.count; ++j) {
      const PathEnd& path = paths[i][j];
      const ContourCandidate& last = current.candidate[i];
      const ContourCandidate& first = candidates[Wrapped(start - 1)].candidate[path.beforeStart];
      const ContourCandidate& second = candidates[start].candidate[path.atStart];
      const double cost = path.cost + JumpCost(first, last) + TurnCost(previous.candidate[j], last, first) +
                          TurnCost(last, first, second);
      if (cost >= bestCost) continue;
      bestCost = cost;
      best = {i, j};
    }
  }
  return best;
}

}  // namespace

int ChooseStartDirection(const ContourCandidates& candidates) {
  int best = 0;
  double bestCost = kNoPath;
  for (int direction = 0; direction < kContourDirections; ++direction) {
    for (const ContourCandidate& to : candidates[direction].All()) {
      for (const ContourCandidate& over : candidates[Wrapped(direction - 1)].All()) {
        for (const ContourCandidate& from : candidates[Wrapped(direction - 2)].All()) {
          double cost = to.cost + over.cost + from.cost + JumpCost(to, over) + JumpCost(over, from);
          if (cost < bestCost) cost += TurnCost(from, over, to);
          if (cost >= bestCost) continue;
          bestCost = cost;
          best = direction;
        }
      }
    }
  }
  return best;
}

ContourRadii FindContourPath(const ContourCandidates& candidates, int start) {
  // Step n ends at direction start + n; the first one covers two directions.
  EngineVector<PathStep> steps(kContourDirections - 1);
  const int lastStep = static_cast<int>(steps.size()) - 1;
  steps[0] = BeginPaths(candidates[Wrapped(start - 1)], candidates[start]);
  for (int n = 1; n <= lastStep; ++n) steps[n] = ExtendPaths(steps[n - 1], candidates, start + n);

  ContourRadii radii;
  const auto choose = [&](int direction, int candidate) {
    radii[Wrapped(direction)] = candidates[Wrapped(direction)].candidate[candidate].radius;
  };
  CandidatePair pair = ClosePaths(steps.back(), candidates, start);
  for (int n = lastStep; n >= 0; --n) {
    choose(start + n, pair.current);
    pair = {pair.previous, steps[n][pair.current][pair.previous].before};
  }
  choose(start - 1, pair.current);
  return radii;
}

}  // namespace kel
