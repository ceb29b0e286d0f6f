#include "identify/card_emulation.h"

#include <gtest/gtest.h>

#include <limits>

#include "identify/scores.h"
#include "module/module_fixture.h"

namespace kel::test {
namespace {

// Both thresholds are such that their margins are easy to work out: 109226.67 / 25.890816 is 4218.74, so with
// weights that add up to 1024, a score of 1/1024 above a threshold is a margin of 4218.74.
constexpr double kStep = 1.0 / 1024;
constexpr double kFirstThreshold = -160 * kStep;
constexpr double kSecondThreshold = -192 * kStep;

class CardEmulation : public ModuleFixture {
 protected:
  CardEmulation() {
    module.card.firstThreshold = OnCardScale(kFirstThreshold);
    module.matching.scaledThreshold = OnCardScale(kSecondThreshold);
    module.card.secondDescriptor.fill(16);
    probe_.fill(100);
  }

  static double OnCardScale(double score) { return -score * 327680 / 3 - 768.632; }

  /// Vectors whose every element differs by this much.
  CardVectors Apart(int difference) {
    enrolled_.fill(static_cast<uint8_t>(100 + difference));
    return {.probe = probe_, .enrolled = enrolled_, .weights = module.card.secondDescriptor};
  }

  const ComparisonLog& log = module.logs.match.comparison;

 private:
  CardState::Descriptor probe_{};
  CardState::Descriptor enrolled_{};
};

TEST_F(CardEmulation, TruncatesTheFirstLimitAndRoundsTheSecond) {
  const struct {
    double score;
    int32_t first;
    int32_t second;
  } cases[] = {
      {kFirstThreshold + kStep, 4218, 139218},  // 33 steps: 139218.48
      {kSecondThreshold - kStep, -139218, -4219},
      {kSecondThreshold + kStep, -130780, 4219},  // 31 steps: 130780.9995
      {1e30, 1 << 30, 1 << 30},
      {-std::numeric_limits<double>::infinity(), -(1 << 30), -(1 << 30)},
  };
  for (const auto& [score, first, second] : cases) {
    CardMatchParam param{};
    ASSERT_TRUE(SetCardLimits(module, ToFarWord(score), param));
    EXPECT_EQ(param.firstLimit, first) << score;
    EXPECT_EQ(param.secondLimit, second) << score;
    EXPECT_EQ(log.cardFirstLimit, first);
    EXPECT_EQ(log.cardSecondLimit, second);
  }
  EXPECT_FLOAT_EQ(log.cardFirstThreshold, 16298.035F);
}

TEST_F(CardEmulation, CloseVectorsMakeUpForAScoreJustShort) {
  // A step of score is worth 4.12 of difference. Ten steps short of the second threshold, the vectors must
  // differ by 56 - 41.2 or less; 20 short of the first, by 128 - 82.4.
  const struct {
    double score;
    int difference;
    bool matches;
    uint32_t state;
    uint8_t firstResult;
  } cases[] = {
      {kFirstThreshold - 20 * kStep, 45, true, kZelCardStateAsked, 1},
      {kFirstThreshold - 20 * kStep, 46, true, kZelCardStateAsked, 0},
      {kSecondThreshold - 10 * kStep, 14, true, kZelCardStateAsked, 0},
      {kSecondThreshold - 10 * kStep, 15, false, kZelCardStateRefusedTwice, 0},
      {kFirstThreshold, 57, false, kZelCardStateAsked, 0},  // No element counts.
  };
  for (const auto& [score, difference, matches, expectedState, firstResult] : cases) {
    SCOPED_TRACE(difference);
    module.logs.Reset();
    const int count = difference <= 56 ? 1024 : 0;

    uint32_t state = 0;
    EXPECT_EQ(MatchByCardEmulation(module, ToFarWord(score), Apart(difference), state), matches);
    EXPECT_EQ(state, expectedState);
    EXPECT_EQ(log.cardResult, firstResult);
    EXPECT_EQ(log.cardWeightCount, count);
    EXPECT_EQ(static_cast<int32_t>(log.cardValue), count * (difference - 128));

    uint32_t kind = 0;
    EXPECT_EQ(MatchInOneStep(module, ToFarWord(score), Apart(difference), kind), matches);
    EXPECT_EQ(kind, kZelCardKindSingleStep);
    EXPECT_EQ(log.cardResult, matches ? 1 : 0);
    EXPECT_EQ(static_cast<int32_t>(log.cardValue), count * difference);
    EXPECT_FLOAT_EQ(log.cardScoreThreshold, 19711.368F);
  }
}

TEST_F(CardEmulation, TheCardIsNotAskedWithParametersOutOfRange) {
  const auto expectUnasked = [&](double score) {
    uint32_t word = 7;
    EXPECT_FALSE(MatchByCardEmulation(module, ToFarWord(score), Apart(0), word));
    EXPECT_EQ(MatchInOneStep(module, ToFarWord(score), Apart(0), word), false);
    EXPECT_EQ(word, 7U);
  };
  expectUnasked(-1);
  expectUnasked(std::numeric_limits<double>::quiet_NaN());
  module.card.secondDescriptor[5] = 3;
  expectUnasked(kFirstThreshold);
}

TEST_F(CardEmulation, LogsAResultAsAByte) {
  RecordOneStep(module, 0, 1, 300);
  EXPECT_EQ(log.cardResult, 255);
  RecordFirstStep(module, 0, 1, 77, -1);
  EXPECT_EQ(log.cardResult, 0);
  EXPECT_EQ(log.cardSecondLimit, 77);
}

}  // namespace
}  // namespace kel::test
