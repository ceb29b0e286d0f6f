#include "matching/coarse_search.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/numeric.h"
#include "matching/shift_distance.h"

namespace kel {
namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kGoodEnoughDistance = 0.085;

/// The fine search looks around this many of the best coarse translations.
constexpr size_t kRefinedTranslations = 2;

/// The positions of a square grid from its centre outwards, each ring clockwise from below its top right
/// corner. Near translations come first, and so win ties.
template <int kRings>
constexpr auto kSpiral = [] {
  std::array<PixelPosition, Square(2 * kRings + 1)> spiral{};
  size_t next = 1;
  for (int ring = 1; ring <= kRings; ++ring) {
    PixelPosition at = {ring, -ring};
    for (const PixelPosition run : {PixelPosition{0, 1}, {-1, 0}, {0, -1}, {1, 0}}) {
      for (int i = 0; i < 2 * ring; ++i) spiral[next++] = at = {at.x + run.x, at.y + run.y};
    }
  }
  return spiral;
}();

struct ShiftSample {
  PixelPosition translation;
  double distance = kUnscoredDistance;
};

/// The translations of a meter's square around `centre` with their distances, in spiral order.
template <int kStep, int kRings, int kStride>
auto SpiralGridSearch(ShiftMeter<kStep, kRings, kStride>& meter, std::span<const PixelPosition> positions,
                      PixelPosition centre) {
  const auto distances = meter.CalcShiftDistances(positions, centre);
  std::array<ShiftSample, kSpiral<kRings>.size()> samples;
  std::ranges::transform(kSpiral<kRings>, samples.begin(), [&](PixelPosition at) {
    return ShiftSample{{centre.x + at.x * kStep, centre.y + at.y * kStep},
                       distances[at.y + kRings][at.x + kRings]};
  });
  return samples;
}

/// The closest sample below `best`, or the first that is below it and good enough; null when there is none.
const ShiftSample* FindImprovement(std::span<const ShiftSample> samples, double best) {
  const ShiftSample* found = nullptr;
  for (const ShiftSample& sample : samples) {
    if (sample.distance >= best) continue;
    best = sample.distance;
    found = &sample;
    if (best <= kGoodEnoughDistance) break;
  }
  return found;
}

AffineTransform LinearPart(int rotation, double scale) {
  const double cosine = scale * std::cos(rotation * kRadiansPerDegree);
  const double sine = scale * std::sin(rotation * kRadiansPerDegree);
  return {cosine, -sine, 0, sine, cosine, 0};
}

PixelPosition CentreOf(Size size) { return {(size.width + 1) / 2, (size.height + 1) / 2}; }

}  // namespace

/// Holds the meters, which are large, for one search only: the later steps of a match reuse their memory.
class CoarseSearch::TranslationSearch {
 public:
  TranslationSearch(const MatchRecord& first, const MatchRecord& second)
      : first_(first),
        second_(second),
        coarse_(first, second),
        fine_(first, second),
        positions_(second.points.size()) {}

  std::optional<Improvement> SearchTranslation(const AffineTransform& linear, double best);

 private:
  std::optional<Improvement> SearchNeighbours(PixelPosition centre, double best);

  const MatchRecord& first_;
  const MatchRecord& second_;
  CoarseShiftMeter coarse_;
  FineShiftMeter fine_;
  EngineVector<PixelPosition> positions_;  ///< The second record's points under the current linear part.
};

AffineTransform CoarseSearch::SearchRotationCandidates(std::span<const int> rotations,
                                                       std::span<const double> scales) {
  const bool recording = scales.size() == 1;
  if (recording) cache_.clear();
  TranslationSearch search(first_, second_);
  double best = kUnscoredDistance;
  AffineTransform pixel = AffinePart(kIdentityTransform);
  const auto finish = [&] { return AffineToNormalised(second_.size, first_.size, pixel); };
  for (const int rotation : rotations) {
    for (const double scale : scales) {
      const AffineTransform linear = LinearPart(rotation, scale);
      const CacheEntry* cached = recording ? nullptr : FindCached(rotation, scale);
      const auto found = cached != nullptr ? cached->improvement : search.SearchTranslation(linear, best);
      if (recording) cache_.push_back({rotation, scale, found});
      if (!found || found->distance >= best) continue;
      best = found->distance;
      pixel = linear;
      pixel[2] = found->translation.x;
      pixel[5] = found->translation.y;
      if (found->goodEnough) return finish();
    }
  }
  return finish();
}

const CoarseSearch::CacheEntry* CoarseSearch::FindCached(int rotation, double scale) const {
  const auto entry = std::ranges::find_if(
      cache_, [&](const CacheEntry& e) { return e.rotation == rotation && e.scale == scale; });
  return entry == cache_.end() ? nullptr : &*entry;
}

std::optional<CoarseSearch::Improvement> CoarseSearch::TranslationSearch::SearchTranslation(
    const AffineTransform& linear, double best) {
  const auto fixed = MakeFixedAffine(linear);
  if (!fixed) return std::nullopt;
  std::ranges::transform(second_.points, positions_.begin(),
                         [q = *fixed](const MatchPoint& p) { return ApplyFixedAffine(p.Position(), q); });

  const PixelPosition target = CentreOf(first_.size);
  const PixelPosition turned = MapPointAffine(CentreOf(second_.size), linear);
  auto samples = SpiralGridSearch(coarse_, positions_, {target.x - turned.x, target.y - turned.y});
  std::optional<Improvement> result;
  if (const ShiftSample* found = FindImprovement(samples, best)) {
    best = found->distance;
    result = {found->translation, best, best <= kGoodEnoughDistance};
    if (result->goodEnough) return result;
  }

  for (size_t rank = 0; rank < kRefinedTranslations; ++rank) {
    ShiftSample& closest = *std::ranges::min_element(samples, {}, &ShiftSample::distance);
    closest.distance = kUnscoredDistance;
    const auto neighbour = SearchNeighbours(closest.translation, best);
    if (!neighbour) continue;
    result = neighbour;
    best = neighbour->distance;
    // A good enough distance here ends the fine step only: other rotations are still tried.
    if (best <= kGoodEnoughDistance) break;
  }
  return result;
}

std::optional<CoarseSearch::Improvement> CoarseSearch::TranslationSearch::SearchNeighbours(
    PixelPosition centre, double best) {
  const auto samples = SpiralGridSearch(fine_, positions_, centre);
  // The centre has had its turn on the coarse grid.
  const ShiftSample* found = FindImprovement(std::span(samples).subspan(1), best);
  if (found == nullptr) return std::nullopt;
  return Improvement{found->translation, found->distance};
}

}  // namespace kel
