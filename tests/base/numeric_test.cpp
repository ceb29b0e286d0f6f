/*
 * Pins down how conversions from double to integers round, with halves going away from zero, and
 * how they clamp values that are out of range.
 */
#include "base/numeric.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kel {
namespace {

TEST(Numeric, ConversionsRoundAsNamed) {
  EXPECT_EQ(Truncate(-2.7), -2);
  EXPECT_EQ(Floor(-2.1), -3);
  EXPECT_EQ(Ceil(2.1), 3);
  EXPECT_EQ(Round(2.5), 3);
  EXPECT_EQ(Round(-2.5), -3);
}

TEST(Numeric, ConversionsSaturate) {
  EXPECT_EQ(Truncate(1e300), INT32_MAX);
  EXPECT_EQ(Truncate(-HUGE_VAL), INT32_MIN);
  EXPECT_EQ(Truncate(std::nan("")), INT32_MIN);
  // 2^63 is one more than the largest int64_t.
  EXPECT_EQ(Truncate<int64_t>(0x1p63), INT64_MAX);
  EXPECT_EQ(Truncate<uint8_t>(256.0), 255);
  EXPECT_EQ(Truncate<uint8_t>(-0.5), 0);
}

}  // namespace
}  // namespace kel
