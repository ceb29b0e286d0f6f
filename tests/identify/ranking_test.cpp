#include "identify/ranking.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kel {
namespace {

// Distances 100, 110, 120...
Ranking EvenRanking(uint32_t count) {
  Ranking ranking;
  for (uint32_t i = 0; i < count; ++i) ranking.push_back({i + 1, static_cast<int32_t>(100 + 10 * i)});
  return ranking;
}

TEST(Ranking, DistancesAreSignedAndTiesGoByNumber) {
  const IndexDistanceRecord records[] = {
      {4, 0, {10, 0}}, {2, 0, {4, 3}}, {1, 0, {5, 3}}, {3, 0, {0xFFFFFFFF, 0}}};
  std::vector<std::pair<uint32_t, int32_t>> rows;
  for (const CandidateScore& row : BuildIndexCandidateScores(records))
    rows.emplace_back(row.candidate, row.score);
  EXPECT_EQ(rows, (decltype(rows){{3, -1}, {2, 10}, {4, 10}, {1, 11}}));
}

TEST(Ranking, IdentificationKeepsAPercentageButNoFewerThanTheMinimum) {
  EXPECT_EQ(CalcKeepCount(41, 6, true, 1), 3U);
  EXPECT_EQ(CalcKeepCount(41, 6, false, 1), 2U);
  EXPECT_EQ(CalcKeepCount(100, 6, true, 1), 6U);
  EXPECT_EQ(CalcKeepCount(100, 6, true, 40), 40U);
  EXPECT_EQ(CalcKeepCount(100'000'000, 100, true, 40), 100'000'000U);
}

TEST(Ranking, IndexOnlyIdentificationRoundsItsShareUpInDoubles) {
  // 2.5 % of 440 is 11 exactly, but 11 / 2.5 is 4.4000000000000004, and 100 times that rounds to the double
  // above 440 (its part beyond 440 is 3.6e-14, more than half the spacing of 5.7e-14): so 12. Likewise 22 of
  // 880 comes back above 880 and 23 of 920 below it. 10 of 400 and 30 of 500 come back exactly.
  const struct {
    uint32_t count, selection, kept;
  } cases[] = {{9, 1, 9},    {10, 1, 10},  {400, 1, 10}, {401, 1, 11},  {440, 1, 12}, {880, 1, 23},
               {920, 1, 24}, {100, 2, 10}, {500, 7, 30}, {500, 0, 500}, {1000, 1, 25}};
  for (const auto& c : cases) {
    EXPECT_EQ(CalcIndexOnlyKeepCount(EvenRanking(c.count), c.selection, 1000), c.kept) << c.count;
  }

  Ranking tied = EvenRanking(401);
  tied[11].score = tied[12].score = tied[10].score;
  EXPECT_EQ(CalcIndexOnlyKeepCount(tied, 1, 12), 12U);
  EXPECT_EQ(CalcIndexOnlyKeepCount(tied, 1, 11), 11U);
}

TEST(Ranking, TheFirstCutoffRuleThatAppliesDecides) {
  using enum SearchOperation;
  const struct {
    CutoffSettings settings;
    SearchOperation operation;
    uint32_t count;
    int mode;
    uint32_t keep;
  } cases[] = {{{101, 0, 0}, kIdentify, 2000, 1, 80},
               {{101, 0, 0}, kIdentify, 50, 1, 40},
               {{101, 0, 0}, kIdentify, 39, 0, 0},
               {{101, 0, 0}, kIndexOnly, 39, 1, 20},
               {{100, 10, 0}, kIndexOnly, 2000, 2, 40},
               {{100, 11, 0}, kIdentify, 50, 3, 1},
               {{-1, -1, 20}, kIdentify, 50, 3, 3},
               {{-1, -1, -1}, kIdentify, 50, 0, 0},
               {{101, 0, 0, 0, 15.0, 5}, kIdentify, 50, 1, 7}};
  for (const auto& c : cases) {
    const Cutoff cutoff = CalcCandidateCutoff(c.settings, c.operation, EvenRanking(c.count));
    EXPECT_EQ(static_cast<int>(cutoff.mode), c.mode) << &c - cases;
    EXPECT_EQ(cutoff.keep, c.keep) << &c - cases;
  }
}

}  // namespace
}  // namespace kel
