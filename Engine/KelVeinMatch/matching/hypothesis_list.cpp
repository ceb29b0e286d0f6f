/*
 * Orders, merges and thins lists of pose hypotheses. Cutting and merging share one key, the
 * distance and then the hypothesis number, while ThinHypotheses and ChooseBetterFirst take the
 * order as they find it and favour earlier entries. TakeBestHypothesis searches the whole list, so
 * it also suits one rescored since it was sorted.
 */
#include "matching/hypothesis_list.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

std::pair<double, int> Rank(const PoseHypothesis& h) { return {h.distance, h.hypothesisIndex}; }

double Separation(const PoseHypothesis& a, const PoseHypothesis& b) {
  double sum = 0;
  for (size_t i = 0; i < std::tuple_size_v<AffineTransform>; ++i) {
    sum += Square(a.transform[i] - b.transform[i]);
  }
  return std::sqrt(sum);
}

}  // namespace

void AppendHypothesis(HypothesisList& list, const Pose& pose, const AffineTransform& transform,
                      double distance, GridCell secondWindow) {
  // The number is the position at the time of appending. It stays with the entry through later
  // sorting and cutting, so callers can use it to find their source data.
  list.push_back({.hypothesisIndex = static_cast<int>(list.size()),
                  .pose = pose,
                  .transform = ToProjective(transform),
                  .distance = distance,
                  .windowCells = {.second = secondWindow}});
}

void CutHypotheses(HypothesisList& list, size_t keep, double limit) {
  std::ranges::sort(list, {}, Rank);
  // A `keep` of 0 means all, so a caller that computes it by division gets the whole list, sorted,
  // when the list is short.
  if (keep != kKeepAll && keep < list.size()) list.resize(keep);
  if (limit >= 0) std::erase_if(list, [&](const PoseHypothesis& h) { return h.distance > limit; });
}

HypothesisList MergeHypotheses(const HypothesisList& first, const HypothesisList& second) {
  HypothesisList merged;
  merged.reserve(first.size() + second.size());
  for (const HypothesisList* list : {&first, &second}) {
    for (const PoseHypothesis& h : *list) {
      // The upper bound places an entry behind its equals, which lets `first` win ties. The inputs
      // need not be sorted.
      merged.insert(std::ranges::upper_bound(merged, Rank(h), {}, Rank), h);
    }
  }
  return merged;
}

void ThinHypotheses(HypothesisList& list, size_t keep, double minApart) {
  size_t kept = 0;
  for (const PoseHypothesis& h : list) {
    const auto crowds = [&](const PoseHypothesis& other) { return Separation(h, other) < minApart; };
    if (std::ranges::any_of(std::span(list).first(kept), crowds)) continue;
    // `kept` never passes the entry being read, so compacting in place overwrites nothing still
    // needed.
    list[kept++] = h;
    if (kept == keep) break;
  }
  list.resize(kept);
}

std::optional<PoseHypothesis> TakeBestHypothesis(const HypothesisList& list) {
  if (list.empty()) return std::nullopt;
  return *std::ranges::min_element(list, {}, &PoseHypothesis::distance);
}

std::optional<PoseHypothesis> ChooseBetterFirst(const HypothesisList& first, const HypothesisList& second) {
  if (!second.empty() && (first.empty() || second[0].distance <= first[0].distance)) return second[0];
  if (first.empty()) return std::nullopt;
  return first[0];
}

}  // namespace kel
