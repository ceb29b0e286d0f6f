// The card's steps that need no comparison of veins before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "end_to_end/host.h"
#include "support/random.h"

namespace kel::test {
namespace {

using Vector = std::array<uint8_t, kZelCardVectorSize>;

Vector Filled(int value) {
  Vector vector;
  vector.fill(static_cast<uint8_t>(value));
  return vector;
}

Vector RandomVector(Random& random, int low, int high) {
  Vector vector;
  for (uint8_t& element : vector) element = static_cast<uint8_t>(random.Int(low, high));
  return vector;
}

struct Answer {
  uint32_t accepted = 0;
  uint16_t count = 0;
  int32_t sum = 0;

  bool operator==(const Answer&) const = default;
};

struct Comparison {
  Answer InOneStep(ZelModule module, CardMatchParam param) const {
    // Both outputs start at 99, so a call that leaves one unwritten does not pass for one that
    // reports 0.
    Answer answer{.count = 99, .sum = 99};
    answer.accepted = ZelMatch_IccEmuVerify0(module, a.data(), b.data(), weights.data(), nullptr,
                                             &answer.count, &answer.sum, &param);
    return answer;
  }

  Answer FirstStep(ZelModule module, CardMatchParam param) const {
    Answer answer{.count = 99, .sum = 99};
    answer.accepted = ZelMatch_IccEmuVerify1(module, a.data(), b.data(), weights.data(), &answer.count,
                                             &answer.sum, &param);
    return answer;
  }

  Vector a;
  Vector b;
  Vector weights;
};

// Recomputes both steps with plain integers and sets the limits right at the results, so that an
// error of one changes the answer.
TEST(CardSteps, DecideExactlyAtTheLimitsOfPlainSums) {
  const Host host;
  Random random(1);
  for (int round = 0; round < 200; ++round) {
    const Comparison vectors{RandomVector(random, 0, 255), RandomVector(random, 0, 255),
                             RandomVector(random, 4, 32)};
    const int largest = random.Int(40, 255);
    uint16_t count = 0;
    int sum = 0;
    for (size_t i = 0; i < kZelCardVectorSize; ++i) {
      const int difference = std::abs(vectors.a[i] - vectors.b[i]);
      // The count adds up weights, not elements. With 64 weights of 32 at most it stays within
      // 2048. Two products together are at most 2 * 32 * 255 = 16320, below the 16-bit wrap that
      // the next test provokes.
      count += difference <= largest ? vectors.weights[i] : uint8_t{0};
      sum += difference <= largest ? vectors.weights[i] * difference : 0;
    }
    // The count has to exceed the minimum: a minimum of count - 1 passes, count itself is refused.
    const auto fewer = static_cast<uint16_t>(count - 1);

    // The high byte of the difference limit is not read.
    const auto plain = static_cast<uint16_t>(0x5A00 + largest);
    // One step subtracts 56 for each unit of count and accepts up to and including the limit. A
    // count of 1000 and a sum of 50000 give -6000: a limit of -6000 accepts, -6001 refuses. The
    // reported sum is still 50000.
    const int second = sum - 56 * count;
    EXPECT_EQ(vectors.InOneStep(host, {plain, fewer, 0, second}), (Answer{1, count, sum}));
    EXPECT_EQ(vectors.InOneStep(host, {plain, fewer, 0, second - 1}), (Answer{0, count, sum}));
    EXPECT_EQ(vectors.InOneStep(host, {plain, count, 0, second}), (Answer{0, count, sum}));

    // The first step takes its difference limit with the top bit of the low byte flipped, so 56 is
    // written as 184 (0x38 and 0xB8).
    const auto biased = static_cast<uint16_t>(plain ^ 0x80);
    // This step subtracts 128 for each unit of count and reports the reduced value: a count of
    // 1000 and a sum of 50000 give -78000.
    const int first = sum - 128 * count;
    EXPECT_EQ(vectors.FirstStep(host, {biased, fewer, first, 0}), (Answer{1, count, first}));
    EXPECT_EQ(vectors.FirstStep(host, {biased, fewer, first - 1, 0}), (Answer{0, count, first}));
    EXPECT_EQ(vectors.FirstStep(host, {biased, count, first, 0}), (Answer{0, count, first}));
  }
}

TEST(CardSteps, OneStepKeepsTheCardsOwnArithmetic) {
  const Host host;
  const Comparison equal{Filled(7), Filled(7), Filled(4)};
  // The count is 64 * 4 = 256 and just exceeds 255. By the plain rule, 0 - 56 * 256 = -14336 would
  // lie above the limit and be refused, but a sum of zero is accepted all the same.
  EXPECT_EQ(equal.InOneStep(host, {56, 255, 0, -1000000}), (Answer{1, 256, 0})) << "whatever the limit";

  // 30000 + 60000 wraps the 16-bit register without a carry.
  Comparison heavy{Filled(0), Filled(0), Filled(0)};
  heavy.b[0] = heavy.b[1] = 250;
  heavy.weights[0] = 120;
  heavy.weights[1] = 240;
  // The wrapped sum is 24464, and 24464 - 56 * 360 = 4304 is above the limit of 0, hence the
  // refusal.
  EXPECT_EQ(heavy.InOneStep(host, {255, 0, 0, 0}), (Answer{0, 360, 90000 - 65536}));
}

TEST(CardSteps, SecondStepFallsBackOnTheLimitOfTheFirst) {
  const Host host;
  // Run for what it leaves in the module: the second limit of -50, which the second step uses when
  // its own limit argument is 0. Then 10 - 100 + 40 = -50 just meets it and 11 - 100 + 40 = -49
  // does not.
  Comparison{Filled(1), Filled(2), Filled(4)}.FirstStep(host, {184, 0, 0, -50});
  const auto minus = [](int value) { return static_cast<uint32_t>(-value); };
  EXPECT_EQ(ZelMatch_IccEmuVerify2(host, 10, minus(100), 40, 0), 1U);
  EXPECT_EQ(ZelMatch_IccEmuVerify2(host, 11, minus(100), 40, 0), 0U);
  EXPECT_EQ(ZelMatch_IccEmuVerify2(host, 1, 2, 3, 6), 1U);
  EXPECT_EQ(ZelMatch_IccEmuVerify2(host, 1, 2, 3, 5), 0U);
  EXPECT_EQ(ZelMatch_IccEmuVerify2(host, 0x7FFFFFFF, 1, 0, 5), 1U) << "the sum wraps";
}

TEST(CardSteps, AnswersAreInterpreted) {
  const Host host;
  using Outputs = std::array<uint32_t, 6>;
  const auto afterFirstStep = [&](uint16_t count, int32_t result) {
    // The nines show that each output is written, also where the answer is 0. A count of 0 clears
    // them all, even with a result of 1.
    Outputs o{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(ZelMatch_VerifyMatchSub(host, 500, count, 7, result, &o[0], &o[1], &o[2], &o[3], &o[4], &o[5]),
              kZelOk);
    return o;
  };
  EXPECT_EQ(afterFirstStep(2, 1), (Outputs{0, 0, 500, 144, 0, 1}));
  EXPECT_EQ(afterFirstStep(2, 0), (Outputs{0, 0, 500, 144, 1, 0}));
  EXPECT_EQ(afterFirstStep(2, 2), (Outputs{0, 0, 500, 144, 1, 1}));
  EXPECT_EQ(afterFirstStep(0, 1), Outputs{});

  const auto afterOneStep = [&](uint16_t count, int32_t result) {
    uint32_t matched = 9;
    EXPECT_EQ(ZelMatch_VerifyMatchSub0(host, 500, count, result, nullptr, &matched), kZelOk);
    return matched;
  };
  EXPECT_EQ(afterOneStep(2, 1), 1U);
  EXPECT_EQ(afterOneStep(2, 0), 0U);
  EXPECT_EQ(afterOneStep(0, 1), 0U);
}

TEST(CardSteps, WeightsAndLimitsHaveRanges) {
  const auto check = [](uint8_t lastWeight, int32_t firstLimit, int32_t secondLimit) {
    BMatchInfo info{};
    std::ranges::fill(info.weights, 4);
    // Only the last weight varies, so a check that stops short of the end of the array would miss
    // it. Weights may run from 4 to 32 and limits from -1000000 to 1000000, ends included.
    info.weights[63] = lastWeight;
    info.param = {184, 0, firstLimit, secondLimit};
    return ZelMatch_CheckBMatchInfo(&info);
  };
  EXPECT_EQ(check(32, 1000000, -1000000), kZelOk);
  EXPECT_EQ(check(4, -1000000, 1000000), kZelOk);
  for (const uint32_t code :
       {check(3, 0, 0), check(33, 0, 0), check(4, 1000001, 0), check(4, -1000001, 0), check(4, 0, 1000001),
        check(4, 0, std::numeric_limits<int32_t>::min()), ZelMatch_CheckBMatchInfo(nullptr)}) {
    EXPECT_EQ(code, kZelErrorCardParameters);
  }
}

TEST(CardSteps, NothingMatchesWithoutAScoreOrWeights) {
  Host host;
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  const uint32_t farWord = 0;
  CardMatchParam param{1, 2, 3, 4};
  EXPECT_EQ(ZelMatch_VerifyMatchParam(host, nullptr, &param), kZelOk);
  EXPECT_EQ(
      (std::array<int, 4>{param.differenceLimit, param.minimumCount, param.firstLimit, param.secondLimit}),
      (std::array{184, 0, 3, 4}));
  EXPECT_EQ(ZelMatch_VerifyMatchParam0(host, nullptr, nullptr, &param), kZelOk);
  EXPECT_EQ(param.differenceLimit, 56);
  EXPECT_EQ(ZelMatch_VerifyMatchParam(host, &farWord, &param), kZelErrorArgument);
  EXPECT_EQ(ZelMatch_VerifyMatchParam0(host, nullptr, nullptr, nullptr), kZelErrorArgument);

  const Vector same = Filled(4);
  const auto codeOfRefusal = [&](ZelModule module, const uint32_t* score, const uint8_t* cardVector) {
    // It starts at 1, so each refusal has to clear it. The case without a score returns kZelOk, so
    // a caller must read the decision and not just the code.
    uint32_t matched = 1;
    uint32_t kind = 0;
    const uint32_t code =
        ZelMatch_VerifyInICCard0(module, score, cardVector, same.data(), same.data(), &matched, &kind);
    EXPECT_EQ(matched + kind, 0U);
    return code;
  };
  EXPECT_EQ(codeOfRefusal(host, nullptr, same.data()), kZelOk);
  EXPECT_EQ(codeOfRefusal(host, &farWord, same.data()), ZEL_CARD_NO_PARAMETERS);
  EXPECT_EQ(codeOfRefusal(host, &farWord, nullptr), kZelErrorArgument);
  EXPECT_EQ(codeOfRefusal(nullptr, &farWord, same.data()), kZelErrorNoModule);
  EXPECT_TRUE(host.traces.empty());
  EXPECT_TRUE(host.TakeErrorDetails().empty());
}

TEST(CardSteps, AMissingModuleNeverReadsAsAccepted) {
  // With a module these vectors would be accepted: 0 - 56 * 256 and 0 - 128 * 256 both lie below
  // the limit of 0. The functions return the decision itself, so a nonzero error code in its place
  // would read as a yes.
  const Comparison equal{Filled(7), Filled(7), Filled(4)};
  EXPECT_EQ(equal.InOneStep(nullptr, {56, 0, 0, 0}).accepted, 0U);
  EXPECT_EQ(equal.FirstStep(nullptr, {184, 0, 0, 0}).accepted, 0U);
  EXPECT_EQ(ZelMatch_IccEmuVerify2(nullptr, 0, 0, 0, 1), 0U);
}

}  // namespace
}  // namespace kel::test
