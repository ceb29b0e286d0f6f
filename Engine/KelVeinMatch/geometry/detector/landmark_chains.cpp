/*
 * Chooses one cell for each part of a hand so that the parts fit the kernels and each other. Cells
 * near each placed part vote, and the votes become ranked candidates for each part and spacing. A
 * chain starts with the two flanks of the middle gap, takes in the outer gaps and then the single
 * parts, and adds up a score. Several starts are tried and the best chain is kept. The linking is
 * greedy: a part once linked is not reconsidered within its chain.
 */
#include "geometry/detector/landmark_chains.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr int kSpreadRadius = 3;
constexpr double kSpreadSigma = 3;

constexpr size_t kMaxCandidates = 16;
constexpr size_t kMaxThumbGapCandidates = 9;
constexpr size_t kStartCandidates = 2;

/// The finger gaps tell more about the fit than the edges, along which a part can slide.
constexpr double kGapWeight = 3;

struct DistanceRange {
  double min = 0;
  double max = 0;
};
// In the order of `FingerSpacing`: apart, touching, close. Distances inside a range rate 1, and
// `RateSpacing` lowers those outside it.
constexpr std::array<DistanceRange, kFingerSpacings.size()> kSpacingRanges{
    {{3, std::numeric_limits<double>::infinity()}, {0, 0.95}, {1, 3}}};
constexpr double kSpacingSoftness = 4;
constexpr double kLeastExponent = -708.3964;

// The order matters: `kIndexEdge` must come before `kThumbGapBottom`, which is placed relative to
// it. The six gap flanks are missing because `LinkGap` handles them in pairs.
constexpr std::array kSingleParts{kIndexEdge,    kLittleEdge,   kThumbGapBottom, kThumbBase,
                                  kFarSideUpper, kFarSideLower, kFarHeel,        kNearHeel,
                                  kNearWrist,    kFarWrist,     kNearEdge};

/// The other flank of the same gap.
constexpr int PartnerOf(int flank) { return flank % 2 == kFirstGapNear % 2 ? flank + 1 : flank - 1; }

/// The other side of the same finger.
constexpr std::optional<int> NeighbourOf(int part) {
  // Fingers pair the parts differently from gaps: 2 with 3, 4 with 5, 6 with 7 and 8 with 9. The
  // thumb and the palm have no such pair.
  if (part < kIndexEdge || part > kLittleEdge) return std::nullopt;
  return part % 2 == kIndexEdge % 2 ? part + 1 : part - 1;
}

/// The part, linked earlier, that tells where this one is to be expected.
constexpr std::optional<int> ReferenceOf(int part) {
  switch (part) {
    case kThumbGapBottom:
      return kIndexEdge;
    case kFirstGapNear:
    case kLastGapNear:
      return kMiddleGapNear;
    case kFirstGapFar:
    case kLastGapFar:
      return kMiddleGapFar;
    case kLittleEdge:
      return kLastGapFar;
    default:
      return std::nullopt;
  }
}

double Distance(PixelPosition a, PixelPosition b) { return std::sqrt(Square(a.x - b.x) + Square(a.y - b.y)); }

/// The Gaussian weight of an offset; 0 beyond `kSpreadRadius`.
class SpreadWeights {
 public:
  SpreadWeights() {
    for (int y = 0; y <= kSpreadRadius; ++y) {
      for (int x = 0; x <= kSpreadRadius; ++x) {
        // One cell aside weighs exp(-1/18), about 0.95, and the far corner (3, 3) exp(-1), about
        // 0.37. No weight exceeds 1, on which `Ballot::best` and the early exit in `LinkGap` rely.
        weights_[y][x] = std::exp(-(x * x + y * y) / (2 * Square(kSpreadSigma)));
      }
    }
  }

  double Between(PixelPosition a, PixelPosition b) const {
    const int x = std::abs(a.x - b.x);
    const int y = std::abs(a.y - b.y);
    return x <= kSpreadRadius && y <= kSpreadRadius ? weights_[y][x] : 0;
  }

 private:
  std::array<std::array<double, kSpreadRadius + 1>, kSpreadRadius + 1> weights_{};
};

/// What the cells of one part's window say for it.
struct Ballot {
  struct Vote {
    PixelPosition cell;
    double value = 0;
  };

  EngineVector<Vote> votes;
  double best = 0;  // Spreading never raises a vote, so this is also the largest support in the window.

  // A vote also counts, more weakly, for the cells around its own.
  double SupportAt(PixelPosition cell, const SpreadWeights& spread) const {
    double support = 0;
    // Takes the largest contribution, not the sum, so many weak votes do not add up to a strong
    // one. A cell with a vote of 0.4 beside one of 0.5 gets about 0.47.
    for (const Vote& vote : votes) support = std::max(support, vote.value * spread.Between(vote.cell, cell));
    return support;
  }
};

class ChainSearch {
 public:
  // Keeps a reference to `placed`, which must outlive the search. Votes are collected for all
  // parts of a spacing before any is ranked, since a rating also draws on the ballots of other
  // parts.
  ChainSearch(int shape, ThumbSide side, const PartPositions& placed, const CandidateCells& cells,
              const DetectorModel& model)
      : placed_(placed) {
    for (const FingerSpacing spacing : kFingerSpacings) {
      const Ballots ballots = CollectVotes(WithSpacing(shape, spacing), side, cells, model);
      for (int part = 0; part < model.partCount; ++part) {
        candidates_[part][static_cast<size_t>(spacing)] = RankCandidates(part, spacing, ballots);
      }
    }
  }

  // Tries at most two near and two far flanks in each of three spacings, so 12 chains. On equal
  // scores the earlier one stays. Without candidates for both middle flanks in some spacing, the
  // default chain is returned.
  LandmarkChain Run() const {
    LandmarkChain best;
    for (const FingerSpacing spacing : kFingerSpacings) {
      for (const FoundPart& nearFlank : Candidates(kMiddleGapNear, spacing, kStartCandidates)) {
        for (const FoundPart& farFlank : Candidates(kMiddleGapFar, spacing, kStartCandidates)) {
          const LandmarkChain chain = GrowChain(nearFlank, farFlank);
          if (chain.score > best.score) best = chain;
        }
      }
    }
    return best;
  }

 private:
  using Ballots = std::array<Ballot, kMaxPartCount>;

  Ballots CollectVotes(int shape, ThumbSide side, const CandidateCells& cells,
                       const DetectorModel& model) const {
    Ballots ballots;
    for (int part = 0; part < model.partCount; ++part) {
      // A part without a placed cell keeps an empty ballot, whose best is 0.
      if (!placed_[part]) continue;
      const auto [x, y] = *placed_[part];
      const Size radii = model.searchRadii[part];
      const auto kernels = model.Kernels(shape, part, side);
      Ballot& ballot = ballots[part];
      ballot.votes.reserve(Size{2 * radii.width + 1, 2 * radii.height + 1}.Area());
      // The class depends on the spacing too: the thumb's gap is sought among other cells when the
      // fingers touch.
      cells.ForEach(ClassOfPart(part, SpacingOf(shape)),
                    {x - radii.width, y - radii.height, x + radii.width, y + radii.height},
                    [&](PixelPosition cell) {
                      ballot.votes.push_back({cell, cells.Vote(cell, kernels)});
                      ballot.best = std::max(ballot.best, ballot.votes.back().value);
                    });
    }
    return ballots;
  }

  // Multiplies a cell's own support by what the other flank of the gap and the other side of the
  // finger offer. Support of 0.8 with 0.5 from each gives 0.2. If either has no positive vote, the
  // product is 0 and the part gets no candidates in this spacing.
  EngineVector<FoundPart> RankCandidates(int part, FingerSpacing spacing, const Ballots& ballots) const {
    EngineVector<FoundPart> ranked;
    ranked.reserve(ballots[part].votes.size());
    for (const Ballot::Vote& vote : ballots[part].votes) {
      const double own = ballots[part].SupportAt(vote.cell, spread_);
      double rating = own;
      if (IsGapFlank(part)) {
        const Ballot& partner = ballots[PartnerOf(part)];
        // Touching flanks share nearly the same place, so the partner must have support at this
        // very cell. Otherwise its best vote anywhere in its window counts.
        rating *= spacing == FingerSpacing::kTouching ? partner.SupportAt(vote.cell, spread_) : partner.best;
      }
      if (const auto neighbour = NeighbourOf(part)) rating *= ballots[*neighbour].best;
      if (rating > 0) ranked.push_back({vote.cell, spacing, rating, own});
    }
    std::ranges::sort(ranked, {}, [](const FoundPart& candidate) {
      // Best rating first, which `Candidates` and the early exit in `LinkGap` need. Row and column
      // settle ties, so the order does not depend on the sorting algorithm.
      return std::tuple(-candidate.primary, candidate.cell.y, candidate.cell.x);
    });
    return ranked;
  }

  std::span<const FoundPart> Candidates(int part, FingerSpacing spacing, size_t limit) const {
    const std::span<const FoundPart> all = candidates_[part][static_cast<size_t>(spacing)];
    return all.first(std::min(all.size(), limit));
  }

  // A candidate's response, lowered by its distance from where the chain so far expects the part: a part
  // with a reference is as far off its placed cell as that one.
  double Merit(int part, const FoundPart& candidate, const LandmarkChain& chain) const {
    const auto reference = ReferenceOf(part);
    if (!reference || !chain.landmarks[*reference]) return candidate.primary;
    const PixelPosition found = chain.landmarks[*reference]->cell;
    // Carries the reference's offset over to this part. If the reference was placed at (14, 4) and
    // found at (15, 4), a part placed at (10, 5) is expected at (11, 5). `placed_` has a value for
    // both, because only placed parts get candidates.
    const PixelPosition expected{placed_[part]->x + found.x - placed_[*reference]->x,
                                 placed_[part]->y + found.y - placed_[*reference]->y};
    return candidate.primary * spread_.Between(candidate.cell, expected);
  }

  static double RateGap(const FoundPart& nearFlank, const FoundPart& farFlank) {
    // Both flanks come from the same spacing's candidates, so either one's spacing would do.
    return RateSpacing(nearFlank.spacing, Distance(nearFlank.cell, farFlank.cell));
  }

  void LinkGap(int nearPart, LandmarkChain& chain) const {
    const int farPart = PartnerOf(nearPart);
    double best = 0;
    for (const FingerSpacing spacing : kFingerSpacings) {
      for (const FoundPart& nearFlank : Candidates(nearPart, spacing, kMaxCandidates)) {
        const double nearMerit = Merit(nearPart, nearFlank, chain);
        for (const FoundPart& farFlank : Candidates(farPart, spacing, kMaxCandidates)) {
          // The far flank's primary is an upper limit for its merit, as neither the spread weight
          // nor the gap rating exceeds 1. Later ones have no higher primary. With a best of 1.0
          // and a near merit of 0.5, a far primary of 0.4 ends the loop.
          if (nearMerit + farFlank.primary <= best) break;  // No later candidate can do better.
          const double merit = (nearMerit + Merit(farPart, farFlank, chain)) * RateGap(nearFlank, farFlank);
          if (merit <= best) continue;
          best = merit;
          chain.landmarks[nearPart] = nearFlank;
          chain.landmarks[farPart] = farFlank;
        }
      }
    }
    // If no pair had a positive merit, this adds 0 and both landmarks stay as they were.
    chain.score += kGapWeight * best;
  }

  void LinkSingle(int part, LandmarkChain& chain) const {
    const size_t limit = part == kThumbGapBottom ? kMaxThumbGapCandidates : kMaxCandidates;
    double best = 0;
    for (const FingerSpacing spacing : kFingerSpacings) {
      // Goes through the whole list: the weight for the expected place can lift a lower-ranked
      // candidate above the first.
      for (const FoundPart& candidate : Candidates(part, spacing, limit)) {
        const double merit = Merit(part, candidate, chain);
        if (merit <= best) continue;
        best = merit;
        chain.landmarks[part] = candidate;
      }
    }
    chain.score += best;
  }

  LandmarkChain GrowChain(const FoundPart& nearFlank, const FoundPart& farFlank) const {
    LandmarkChain chain;
    chain.landmarks[kMiddleGapNear] = nearFlank;
    chain.landmarks[kMiddleGapFar] = farFlank;
    // The starting flanks have no reference, so their primaries count in full. With 0.5 and 0.4 at
    // a fitting distance the chain starts at 3 · 0.9 = 2.7.
    chain.score = kGapWeight * (nearFlank.primary + farFlank.primary) * RateGap(nearFlank, farFlank);
    // Both outer gaps refer to the middle one, and `kLittleEdge` refers to the last gap, so the
    // gaps come before the single parts.
    LinkGap(kFirstGapNear, chain);
    LinkGap(kLastGapNear, chain);
    for (const int part : kSingleParts) LinkSingle(part, chain);
    return chain;
  }

  const PartPositions& placed_;
  SpreadWeights spread_;
  // By part and spacing, the best first.
  std::array<std::array<EngineVector<FoundPart>, kFingerSpacings.size()>, kMaxPartCount> candidates_;
};

}  // namespace

double RateSpacing(FingerSpacing spacing, double distance) {
  const auto [min, max] = kSpacingRanges[static_cast<size_t>(spacing)];
  // Clamping gives the nearest distance in the range, so only the excess counts. Flanks 1 cell
  // apart, rated as `kApart`, miss the minimum of 3 by 2 and get exp(-4/4), about 0.37.
  const double exponent = -Square(distance - std::clamp(distance, min, max)) / kSpacingSoftness;
  return exponent < kLeastExponent ? 0 : std::exp(exponent);
}

LandmarkChain FindBestChain(int shape, ThumbSide side, const PartPositions& placed,
                            const CandidateCells& cells, const DetectorModel& model) {
  // The search object lives only for this expression, and the chain is returned by value, so
  // nothing refers to `placed` afterwards.
  return ChainSearch(shape, side, placed, cells, model).Run();
}

}  // namespace kel
