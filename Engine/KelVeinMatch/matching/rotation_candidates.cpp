/*
 * Proposes rotations and a scale that may bring one set of line segments onto another. Segment
 * angles become a length-weighted histogram, which is turned by every whole degree from -20 to 20
 * and compared with the target's in 15-degree sectors. The best rotation of each window of degrees
 * survives, so the candidates stay spread out, and they are returned best first. The scale comes
 * separately, from the ratio of the mean spreads.
 */
#include "matching/rotation_candidates.h"

#include <algorithm>
#include <cstdint>

namespace kel {
namespace {

constexpr int kHalfTurn = 180;
constexpr int kSectorDegrees = 15;
constexpr int kMaxRotation = 20;

/// Segments count by their length, from the first of these up to the second.
constexpr int kMinCountedLength = 6;
constexpr int kMaxCountedLength = 16;

/// When both spreads vary less than this, the scale estimate is trusted further from 1.
constexpr double kSteadySpreadVariance = 550.0;
constexpr std::array<double, 2> kWideScaleRange = {0.85, 1.15};
constexpr std::array<double, 2> kNarrowScaleRange = {0.9, 1.1};

using AngleHistogram = std::array<int, kHalfTurn>;
using SectorHistogram = std::array<int64_t, kHalfTurn / kSectorDegrees>;

AngleHistogram CountAngles(const LineSegmentTable& segments) {
  AngleHistogram histogram{};
  for (const StraightSegment& segment : segments) {
    if (segment.length >= kMinCountedLength) {
      // A segment of length 40 adds 16, so a few long lines cannot dominate. The angle is used as
      // an index and must lie in 0 to 179.
      histogram[segment.angle] += std::min(segment.length, kMaxCountedLength);
    }
  }
  return histogram;
}

SectorHistogram CountSectors(AngleHistogram angles, int rotation) {
  // Moves the count of angle a to a + rotation, modulo 180. Rotation 5 starts the array at bin
  // 175, so bin 0 lands on 5; for -5 the remainder turns 185 into 5, where the sum alone would
  // pass the end.
  std::ranges::rotate(angles, angles.begin() + (kHalfTurn - rotation) % kHalfTurn);
  SectorHistogram sectors{};
  for (size_t k = 0; k < sectors.size(); ++k) {
    for (int i = 0; i < kSectorDegrees; ++i) sectors[k] += angles[k * kSectorDegrees + i];
  }
  return sectors;
}

template <int kWindow>
auto FindCandidates(const LineSegmentTable& source, const LineSegmentTable& target) {
  struct Candidate {
    int rotation = 0;
    int64_t score = -1;
  };
  const AngleHistogram sourceAngles = CountAngles(source);
  const SectorHistogram targetSectors = CountSectors(CountAngles(target), 0);
  constexpr int kWindowsPerSide = kMaxRotation / kWindow;
  std::array<Candidate, 2 * kWindowsPerSide + 1> candidates;
  for (int rotation = -kMaxRotation; rotation <= kMaxRotation; ++rotation) {
    const SectorHistogram sectors = CountSectors(sourceAngles, rotation);
    int64_t score = 0;
    for (size_t k = 0; k < sectors.size(); ++k) score += sectors[k] * targetSectors[k];
    // Rounding away from zero leaves rotation 0 a window of its own.
    const int window = (rotation + (rotation < 0 ? 1 - kWindow : kWindow - 1)) / kWindow;
    // With windows of 10, rotations 1 to 10 fall into window 1 and 11 to 20 into window 2,
    // mirrored for negative ones.
    Candidate& best = candidates[kWindowsPerSide + window];
    // Starting from -1, even a score of 0 fills a window, and a tie keeps the lower rotation.
    if (score > best.score) best = {rotation, score};
  }
  // Rotations are distinct, so the second key makes the order unique.
  std::ranges::sort(candidates, [](const Candidate& a, const Candidate& b) {
    return a.score != b.score ? a.score > b.score : a.rotation < b.rotation;
  });
  std::array<int, 2 * kWindowsPerSide + 1> rotations{};
  std::ranges::transform(candidates, rotations.begin(), &Candidate::rotation);
  return rotations;
}

}  // namespace

std::array<int, 5> FindRotationCandidates(const LineSegmentTable& source, const LineSegmentTable& target) {
  return FindCandidates<10>(source, target);
}

std::array<int, 11> FindRotationCandidatesFine(const LineSegmentTable& source,
                                               const LineSegmentTable& target) {
  return FindCandidates<4>(source, target);
}

double EstimateScale(SegmentSpread source, SegmentSpread target) {
  if (source.mean <= 0 || target.mean <= 0) return 1.0;
  const bool steady = source.variance < kSteadySpreadVariance && target.variance < kSteadySpreadVariance;
  const auto [low, high] = steady ? kWideScaleRange : kNarrowScaleRange;
  // Means of 100 and 120 give 1.2, which is cut to 1.15 when both spreads are steady and to 1.1
  // otherwise.
  return std::clamp(target.mean / source.mean, low, high);
}

}  // namespace kel
