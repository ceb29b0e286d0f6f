/*
 * Checks the error rates on cases small enough to work by hand. Each probe holds the score against
 * its own palm, or nullopt for a stranger, and then its scores against other palms.
 */
#include "demo/error_rates.h"

#include <gtest/gtest.h>

namespace demo {
namespace {

using Probes = std::vector<ProbeScores>;

TEST(ErrorRates, TheThresholdItselfIsAccepted) {
  const Probes probes{{5, {1, 5}}, {4, {6, 2}}, {std::nullopt, {3}}};
  // Of the own scores 5 and 4 only 4 is rejected; of 1, 5, 6, 2 and 3, both 5 and 6 are accepted.
  EXPECT_EQ(ErrorsAt(probes, 5).falseRejects, (Rate{1, 2}));
  EXPECT_EQ(ErrorsAt(probes, 5).falseAccepts, (Rate{2, 5}));
}

TEST(ErrorRates, EqualErrorRate) {
  const std::pair<Probes, double> cases[] = {
      {{{8, {1, 2}}, {9, {3}}}, 0},
      {{{1, {8, 9}}, {2, {7}}}, 1},
      {{{5, {5, 5}}, {5, {5}}}, 0.5},                    // Scores that tell nothing.
      {{{3, {1}}, {7, {2}}, {8, {4}}, {9, {5}}}, 0.25},  // At 5, one error of either kind.
      {{{3, {1, 2}}, {8, {4}}}, 1.0 / 3},                // Rejects step from 0 to 1/2 past accepts of 1/3.
      {{{3, {1, 2, 3}}, {8, {0}}}, 1.0 / 6},             // From (1/4, 0) straight to (0, 1/2).
  };
  for (const auto& [probes, rate] : cases) EXPECT_NEAR(EqualErrorRate(probes).value(), rate, 1e-12);

  // Without scores of both kinds there is no rate.
  EXPECT_FALSE(EqualErrorRate(Probes{{5, {}}}));
  EXPECT_FALSE(EqualErrorRate(Probes{{std::nullopt, {5}}}));
}

TEST(ErrorRates, RankOneCountsATieAsAMissAndLeavesStrangersOut) {
  // Only the first probe's own score beats all its others; the second ties.
  const Probes probes{{-1, {-2, -3}}, {-2, {-3, -2}}, {-2, {-3, -1}}, {std::nullopt, {-1, -2}}};
  EXPECT_EQ(RankOneRate(probes), (Rate{1, 3}));
}

TEST(ErrorRates, Median) {
  EXPECT_EQ(Median({9, 1, 4}), 4);
  // The mean of the middle two, 2 and 4.
  EXPECT_EQ(Median({9, 1, 4, 2}), 3);
  EXPECT_FALSE(Median({}));
}

}  // namespace
}  // namespace demo
