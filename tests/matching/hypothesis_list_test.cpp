/*
 * Checks how lists of pose hypotheses are cut, merged, thinned and chosen from, following the
 * entries by the index they got when appended.
 */
#include "matching/hypothesis_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel {
namespace {

/// The n-th entry is shifted by 0.05 n.
HypothesisList ListOf(std::initializer_list<double> distances) {
  HypothesisList list;
  for (const double distance : distances) {
    AppendHypothesis(list, {}, {1, 0, 0.05 * static_cast<double>(list.size()), 0, 1, 0}, distance, {});
  }
  return list;
}

std::vector<int> Numbers(const HypothesisList& list) {
  std::vector<int> numbers;
  for (const PoseHypothesis& h : list) numbers.push_back(h.hypothesisIndex);
  return numbers;
}

TEST(HypothesisList, CutsByRankAndLimit) {
  HypothesisList list = ListOf({0.3, 0.1, 0.2, 0.1, 0.4});
  // The negative limit removes nothing, and equal distances keep their order.
  CutHypotheses(list, kKeepAll, -1);
  EXPECT_EQ(Numbers(list), (std::vector{1, 3, 2, 0, 4}));
  // The limit is inclusive, so 0.2 stays.
  CutHypotheses(list, 4, 0.2);
  EXPECT_EQ(Numbers(list), (std::vector{1, 3, 2}));
  CutHypotheses(list, 1, 0.2);
  EXPECT_EQ(Numbers(list), std::vector{1});
}

TEST(HypothesisList, MergesThinsAndChooses) {
  HypothesisList merged = MergeHypotheses(ListOf({0.1, 0.2, 0.3, 0.4, 0.5}), ListOf({0.25}));
  EXPECT_EQ(Numbers(merged), (std::vector{0, 1, 0, 2, 3, 4}));
  // The merged-in entry has the same pose as the first and is dropped; the others are 0.05 apart.
  ThinHypotheses(merged, 5, 0.04);
  EXPECT_EQ(Numbers(merged), (std::vector{0, 1, 2, 3, 4}));
  // Entry 1 is only 0.05 from entry 0, while entry 2 is 0.1 away.
  ThinHypotheses(merged, 2, 0.07);
  EXPECT_EQ(Numbers(merged), (std::vector{0, 2}));

  HypothesisList tied = ListOf({0.1});
  tied[0].hypothesisIndex = 9;
  // On a tie the second list wins.
  EXPECT_EQ(ChooseBetterFirst(merged, tied)->hypothesisIndex, 9);
  EXPECT_EQ(ChooseBetterFirst(merged, {})->hypothesisIndex, 0);
  EXPECT_FALSE(ChooseBetterFirst({}, {}));
}

}  // namespace
}  // namespace kel
