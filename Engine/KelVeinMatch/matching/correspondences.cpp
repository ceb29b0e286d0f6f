#include "matching/correspondences.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <tuple>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{162};

/// A pair is judged against those whose source point lies nearer than this, in pixels.
constexpr int kNeighbourhood = 25;

struct LinePair {
  Correspondence points;
  int distance = std::numeric_limits<int>::max();
  int sourceLine = 0;
  int targetLine = 0;
  double inconsistency = 0;

  auto Likeness() const { return std::tie(distance, sourceLine); }
};

/// Of equally close pairs, the one on the earliest target line wins.
EngineVector<LinePair> PairLines(const KeyPointSet& source, const KeyPointSet& target) {
  EngineVector<LinePair> pairs;
  if (target.empty()) return pairs;
  for (const KeyPoint& a : source) {
    if (pairs.empty() || pairs.back().sourceLine != a.line) pairs.push_back({.sourceLine = a.line});
    LinePair& best = pairs.back();
    // A key point without a descriptor is equally far from all, so only the first can win.
    for (const KeyPoint& b : std::span(target).first(a.described ? target.size() : 1)) {
      const int distance = CalcDescriptorDistance(a, b, best.distance);
      if (distance < best.distance || (distance == best.distance && b.line < best.targetLine)) {
        best = {{a.position, b.position}, distance, a.line, b.line};
      }
    }
  }
  std::ranges::sort(pairs, {}, &LinePair::Likeness);
  return pairs;
}

/// The mean change in the distances from one pair to those around it, itself included.
double CalcInconsistency(Correspondence pair, std::span<const LinePair> all) {
  double sum = 0;
  int count = 0;
  for (const LinePair& other : all) {
    const int squared = SquaredDistance(pair.source, other.points.source);
    if (squared >= Square(kNeighbourhood)) continue;
    sum += std::abs(std::sqrt(squared) - std::sqrt(SquaredDistance(pair.target, other.points.target)));
    ++count;
  }
  return sum / count;
}

}  // namespace

std::optional<Correspondences> MatchLineKeyPoints(const KeyPointSet& source, const KeyPointSet& target,
                                                  double keepFraction, ErrorRecord& error) {
  if (keepFraction > 1.0) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  EngineVector<LinePair> pairs = PairLines(source, target);
  for (LinePair& pair : pairs) pair.inconsistency = CalcInconsistency(pair.points, pairs);
  std::ranges::sort(pairs, {}, [](const LinePair& p) { return std::tuple(p.inconsistency, p.Likeness()); });
  pairs.resize(
      std::min<size_t>(Round<size_t>(static_cast<double>(pairs.size()) * keepFraction), kMaxWarpPoints));
  std::ranges::sort(pairs, {}, &LinePair::Likeness);

  Correspondences kept(pairs.size());
  std::ranges::transform(pairs, kept.begin(), &LinePair::points);
  return kept;
}

}  // namespace kel
