/*
 * Fills the threshold table with values that reveal their own position, so that each selected
 * number tells which cell was read. The selection tests then compare these numbers with computed
 * positions, or set single cells to zero to see which ones make a pair unsupported. Refusals come
 * back as an empty result, and for a zero cell a detail word tells the reason.
 */
#include "identify/thresholds.h"

#include <array>
#include <cstring>
#include <numeric>

#include "engine/match_engine.h"
#include "module/module_fixture.h"

namespace kel {
namespace {

using enum FormatTag;
using enum MatchPurpose;

class Thresholds : public test::ModuleFixture {
 protected:
  // Every value of the table is its own flat index, plus 1 so that none is 0.
  Thresholds() {
    // 4 rows × 9 columns × 2 flags × 8 slots × 5 levels make 2880 values. The copy relies on the
    // table being plain doubles in that order.
    std::array<double, 2880> values{};
    std::iota(values.begin(), values.end(), 1);
    std::memcpy(&module.matching.curves, values.data(), sizeof values);
  }

  // Row 0, column 0, flag 1, slot 4 and level 3 give (12 × 5) + 3 + 1 = 64.
  static double At(int row, int column, int flag, int slot, int level) {
    return (((row * 9 + column) * 2 + flag) * 8 + slot) * 5 + level + 1;
  }

  // The low byte of the tag comes first.
  static std::array<uint8_t, 2> Tagged(FormatTag tag) {
    return {static_cast<uint8_t>(tag), static_cast<uint8_t>(static_cast<uint16_t>(tag) >> 8)};
  }

  std::optional<SelectedThresholds> Select(FormatTag enrolled, TemplateKind probe, uint32_t level = 2,
                                           MatchPurpose purpose = kVerify) {
    return SelectThresholdCurve(module, *module.engine, Tagged(enrolled), probe, level, purpose);
  }

  static uint32_t TakeDetailWord() {
    LLCErrorInfo info{};
    LLCError_TakeErrorInfo(kCompanionHandle, &info);
    return info.values[0];
  }
};

TEST_F(Thresholds, ThePairTheModeAndThePurposeChooseTheSlot) {
  const struct {
    FormatTag enrolled;
    TemplateKind probe;
    uint32_t mode;
    MatchPurpose purpose;
    // The enrolled tag gives the row and the probe the column and flag. Mode 0 starts at slot 4
    // and mode 1 at slot 0; identifying adds 1.
    int row, column, flag, slot;
  } cases[] = {{kHD, {kHB, true}, 0, kVerify, 0, 0, 1, 4}, {kHB, {kHL, false}, 0, kIdentify, 1, 1, 0, 5},
               {kHC, {kHM, true}, 1, kVerify, 2, 1, 1, 0}, {kH2, {kH2, false}, 1, kIdentify, 3, 2, 0, 1},
               {kHL, {kH2, true}, 0, kVerify, 3, 2, 1, 4}, {kHM, {kHB, false}, 0, kVerify, 3, 0, 0, 4}};
  for (const auto& c : cases) {
    module.enrolment.mode = c.mode;
    const auto selected = Select(c.enrolled, c.probe, 3, c.purpose);
    ASSERT_TRUE(selected);
    for (const bool twoStage : {false, true}) {
      const StageThresholds& got = selected->For(twoStage);
      // Two-stage curves lie three columns further on, and scaled ones two slots further. The
      // level base is the threshold of the next level up.
      const int column = c.column + (twoStage ? 3 : 0);
      EXPECT_EQ(got.threshold, At(c.row, column, c.flag, c.slot, 3));
      EXPECT_EQ(got.levelBase, At(c.row, column, c.flag, c.slot, 4));
      EXPECT_EQ(got.secondBound, At(c.row, column, c.flag, c.slot, 1));
      EXPECT_EQ(got.scaledThreshold, At(c.row, column, c.flag, c.slot + 2, 3));
      EXPECT_EQ(got.scaledSecondBound, At(c.row, column, c.flag, c.slot + 2, 1));
    }
  }
}

TEST_F(Thresholds, WhatTheTableHasNoPlaceForIsRefused) {
  EXPECT_FALSE(Select(kHB, {kHC}));
  EXPECT_FALSE(Select(kHV, {kHB}));
  EXPECT_FALSE(Select(FormatTag{0x1234}, {kHB}));
  // The table has the levels 0 to 4.
  EXPECT_FALSE(Select(kHB, {kHB}, 5));
  module.enrolment.mode = kZelEnrolModeReduced;
  EXPECT_FALSE(Select(kHB, {kHB}));
}

TEST_F(Thresholds, AZeroMarksAnUnsupportedPairExceptInTheFirstStageOfH2) {
  auto& row = module.matching.curves.thresholds[kZelCurveRowHD];
  // A probe given without its second member reads flag 1. Both cells are thresholds at the default
  // level 2, yet only the one for kHB causes a refusal.
  row[0][1][4][2] = row[2][1][4][2] = 0;
  EXPECT_TRUE(Select(kHD, {kH2}));
  EXPECT_FALSE(Select(kHD, {kHB}));
  EXPECT_EQ(TakeDetailWord(), 0x5448000AU);

  // Column 5 is the two-stage column of kH2, 2 + 3, and slot 2 the scaled partner of slot 0.
  row[5][1][2][2] = 0;
  module.enrolment.mode = kZelEnrolModeCompact;
  EXPECT_FALSE(Select(kHD, {kH2}));
  EXPECT_EQ(TakeDetailWord(), 0x5448000BU);
}

TEST_F(Thresholds, LegacyThresholdsGoByTheTagAlone) {
  // The table holds whole numbers from 1 up, so these negative fractions cannot come from it.
  EXPECT_EQ(SelectLegacyThreshold(module, Tagged(kHC)), -0.196);
  EXPECT_EQ(SelectLegacyThreshold(module, Tagged(kHL)), -0.182);
  EXPECT_EQ(SelectLegacyThreshold(module, Tagged(kH2)), 0);
}

}  // namespace
}  // namespace kel
