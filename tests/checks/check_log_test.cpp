/*
 * Drives the functions that copy check results into a ProcessLog and a HistoryEntry, and pins the
 * stored form. The calls of a test write into the same two records, so their order matters and
 * each expectation sees what the earlier calls left. Values too large for a field are clamped or
 * wrapped, and fields of a measurement that was not made keep their old content.
 */
#include "checks/check_log.h"

#include <gtest/gtest.h>

#include <limits>

namespace kel::test {
namespace {

TEST(CheckLog, ACheckOwnsOneBitAndSetsItOnlyWhenItFlags) {
  ProcessLog log{};
  HistoryEntry entry{.checkFlags = 0x21};
  // 0x40 is added to 0x21 here; the undecided spectrum then clears 0x01, so a bit set earlier does
  // not outlive a verdict other than flagged. 0x20 is touched by none of these calls.
  LogMomentCheck({.verdict = CheckVerdict::kFlagged}, {}, log, entry);
  EXPECT_EQ(entry.checkFlags, 0x61);
  LogSpectrumCheck({.verdict = CheckVerdict::kUndecided}, log, entry);
  EXPECT_EQ(entry.checkFlags, 0x60);
  LogRingCheck({.verdict = CheckVerdict::kFlagged}, {}, log, entry);
  LogCentreScore({.verdict = CheckVerdict::kFlagged}, {}, log, entry);
  EXPECT_EQ(entry.checkFlags, 0x74);
  LogDiffRatio({.verdict = CheckVerdict::kPass}, 50, entry);
  EXPECT_EQ(entry.checkFlags, 0x64);
}

TEST(CheckLog, LargeValuesAreClampedOrWrapped) {
  ProcessLog log{};
  HistoryEntry entry{};
  LogRingCheck({.circles = 4096}, {.minOccupiedDirections = -1}, log, entry);
  EXPECT_EQ(log.ringCircles, 127);
  EXPECT_EQ(log.ringMinDirections, 0);
  LogCentreScore({.resultCode = -1, .score = 9999}, {}, log, entry);
  // The score is stored in hundredths in 16 bits and wraps: 999900 - 15 * 65536 = 16860.
  EXPECT_EQ(log.centreScore, 999900 % 65536);
  LogMomentCheck({.ratio = 1e300}, {}, log, entry);
  EXPECT_EQ(log.momentRatio, std::numeric_limits<float>::max());
  EXPECT_EQ(log.momentThreshold, 1480);
}

TEST(CheckLog, TheRatioCheckWritesOnlyWhatItMeasured) {
  const RatioCheckParams params{.thParam = 12.5, .overRatioLevel = 2.6};
  ProcessLog log{.overRatioLevel = 7};
  HistoryEntry entry{.stage2Pixels = 7};
  RatioCheckResults results;
  LogRatioCheck(results, params, log, entry);
  EXPECT_EQ(entry.stage1Verdict, 2);
  EXPECT_EQ(entry.ratioShare, 0);

  results.shareR = 0.75;
  results.stage1 = RatioStatistics{1.25, 0.5, 307200};
  LogRatioCheck(results, params, log, entry);
  EXPECT_EQ(entry.ratioShare, 7500);
  // 307200 pixels do not fit in 16 bits and are clamped.
  EXPECT_EQ(entry.stage1Pixels, 65535);
  EXPECT_EQ(entry.stage2Pixels, 7);
  EXPECT_EQ(log.ratioSecondStageThreshold, 12);
  EXPECT_EQ(log.overRatioLevel, 7);

  results.overRatio = OverRatio{0.25, true};
  LogRatioCheck(results, params, log, entry);
  EXPECT_EQ(log.overRatioLevel, 0);
  EXPECT_EQ(log.overRatioShare, 25);
  EXPECT_EQ(entry.checkFlags, 0x08);
}

}  // namespace
}  // namespace kel::test
