#include "checks/value_histogram.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/memory_watch.h"

namespace kel::test {
namespace {

TEST(CSHist, TheMaximumLandsInACutBinOrInTheExtraCounter) {
  CSHist histogram;
  ASSERT_TRUE(histogram.Create(0, 10, 3));
  EXPECT_EQ(histogram.Bins(), 4);
  EXPECT_EQ(histogram.BinOf(10), 3);
  EXPECT_EQ(histogram.BinRange(3)->low, 9);
  EXPECT_EQ(histogram.BinRange(3)->high, 10);

  ASSERT_TRUE(histogram.Create(0, 10, 2.5));
  EXPECT_EQ(histogram.Bins(), 4);
  for (const double value : {10.0, 10.0, 0.0}) EXPECT_TRUE(histogram.Add(value));
  for (const double value : {10.1, -0.1, std::nan("")}) EXPECT_FALSE(histogram.Add(value));
  EXPECT_EQ(histogram.Count(4), 2U);
  EXPECT_EQ(histogram.Count(5), CSHist::kNoCounter);
  EXPECT_TRUE(histogram.Clear());
  EXPECT_EQ(histogram.Count(4), 0U);
}

TEST(CSHist, AnswersNothingWithoutCounters) {
  CSHist histogram;
  ASSERT_TRUE(histogram.Create(-2, 2, 1));
  histogram.Reset();
  EXPECT_FALSE(histogram.Create(1, 1, 1));
  EXPECT_FALSE(histogram.Create(0, 1, 0));
  EXPECT_FALSE(histogram.Create(0, 1, 1e-300));
  EXPECT_EQ(histogram.Bins(), -1);
  EXPECT_FALSE(histogram.Add(-1));
  EXPECT_FALSE(histogram.Clear());
  EXPECT_FALSE(histogram.BinRange(0));
  EXPECT_EQ(histogram.Count(0), CSHist::kNoCounter);
}

TEST(CSHist, RefusedCountersLeaveItEmpty) {
  CSHist histogram;
  ASSERT_TRUE(histogram.Create(0, 10, 1));
  {
    const RefusedAllocation refused(1);
    EXPECT_FALSE(histogram.Create(0, 20, 1));
    EXPECT_TRUE(refused.Happened());
  }
  EXPECT_EQ(histogram.Bins(), -1);
  EXPECT_EQ(histogram.Maximum(), -1);
  EXPECT_FALSE(histogram.Add(5));
}

}  // namespace
}  // namespace kel::test
