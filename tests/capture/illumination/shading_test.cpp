/*
 * Checks how gain tables are built from a shading profile and how they are applied to an image in
 * both directions. Gains are kept per column and per row, and a pixel's gain is the product of the
 * two. Building comes first, because the image size must match the lengths of the tables.
 */
#include "capture/illumination/shading.h"

#include <gtest/gtest.h>

#include "support/memory_watch.h"
#include "support/random.h"

namespace kel {
namespace {

TEST(Shading, ProfileIsCentredInterpolatedAndHeldBeyondItsEnds) {
  ErrorRecord error;
  const ShadingGains gains = BuildShadingGains({640, 480}, {}, error).value();
  EXPECT_EQ(gains.GetSize(), (Size{640, 480}));
  // The profile spans columns 110 to 530, evenly about the middle at 320. Columns outside that
  // span repeat the nearest end value.
  for (const auto& [x, gain] : {std::pair{0, 2345},
                                {110, 2345},
                                {115, 2346},
                                {135, 2375},
                                {310, 2550},
                                {529, 2351},
                                {530, 2350},
                                {639, 2350}}) {
    EXPECT_EQ(gains.columns[x], gain) << x;
  }
  EXPECT_EQ(gains.rows[30 + 230], 2545);
  EXPECT_EQ(gains.rows[30 + 235], 2548);  // Halves go up.

  ShadingProfile tooStrong;
  // Gains above the unit are cut to it, so the table never holds 65535.
  tooStrong.rows.gains.fill(65535);
  EXPECT_EQ(BuildShadingGains({2, 2}, tooStrong, error)->rows[1], kUnitGain);
}

TEST(Shading, RefusesWhatItCannotInterpolate) {
  const auto refusedAt = [](Size size, const ShadingProfile& profile) {
    ErrorRecord error;
    EXPECT_FALSE(BuildShadingGains(size, profile, error));
    EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
    return error.line;
  };
  // Too small an image and an unusable profile are refused at different lines. A single gain
  // leaves no interval to interpolate in, and a spacing of 0 gives intervals without length.
  EXPECT_EQ(refusedAt({1, 480}, {}), 113);
  EXPECT_EQ(refusedAt({640, 480}, {.columns = {.count = 1}}), 266);
  EXPECT_EQ(refusedAt({640, 480}, {.columns = {.count = 44}}), 266);
  EXPECT_EQ(refusedAt({640, 480}, {.rows = {.spacing = 0}}), 266);

  ErrorRecord error;
  // The image is one column wider than the gains.
  Image other(Size{3, 2});
  EXPECT_FALSE(CompensateShading(other, other, *BuildShadingGains({2, 2}, {}, error), error));
}

TEST(Shading, RefusedMemoryHasItsOwnLineNumber) {
  ErrorRecord error;
  // This must exist before the call under test. The failure is recorded in the error and the
  // exception still reaches the caller.
  const test::RefusedAllocation refusal(2);
  EXPECT_THROW(BuildShadingGains({640, 480}, {}, error), std::bad_alloc);
  EXPECT_EQ(error.code, ErrorCode::kOutOfMemory);
  EXPECT_EQ(error.line, 285);
}

TEST(Shading, EveryGreyIsScaledByTheExactQuotient) {
  // Round gains give whole quotients, where an approximate division would come out one too low.
  ShadingGains gains{{0, 1, 17, 255, 510, 850, 1275, 1700, 1800, 2345, 2550}, {}};
  test::Random random(3);
  while (gains.columns.size() < 40) gains.columns.push_back(static_cast<uint16_t>(random.Int(0, kUnitGain)));
  // Equal tables pair each round gain with each other one.
  gains.rows = gains.columns;
  ErrorRecord error;
  Image compensated(gains.GetSize());
  Image imposed(gains.GetSize());
  for (int64_t grey = 0; grey <= 255; ++grey) {
    const Image in(gains.GetSize(), static_cast<uint8_t>(grey));
    ASSERT_TRUE(CompensateShading(in, compensated, gains, error));
    ASSERT_TRUE(ImposeShading(in, imposed, gains, error));
    for (int y = 0; y < in.Height(); ++y) {
      for (int x = 0; x < in.Width(); ++x) {
        const int64_t gain = gains.columns[x] * gains.rows[y];
        // 6502500 is 2550 × 2550. With both gains at 850 the quotient is 9, so grey 10 becomes 90
        // here and 1 when imposed. A zero gain gives 255 even for grey 0.
        ASSERT_EQ(compensated(x, y), gain == 0 ? 255 : std::min<int64_t>(grey * 6502500 / gain, 255));
        ASSERT_EQ(imposed(x, y), grey * gain / 6502500);
      }
    }
  }
}

}  // namespace
}  // namespace kel
