#include "geometry/correction/fixed_divisor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/random.h"

namespace kel {
namespace {

constexpr int64_t kFast = int64_t{1} << 31;

// Every quotient must be that of `/`: next to each multiple of the divisor, over the whole range that takes
// the multiplication, at its ends and beyond them.
TEST(FixedDivisor, DividesLikeTheOperator) {
  test::Random random(3);
  for (const int64_t divisor : {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{5}, int64_t{7}, int64_t{192},
                                int64_t{1279}, int64_t{1848}, int64_t{65537}, kFast - 1, kFast, kFast + 3}) {
    const FixedDivisor divide(divisor);
    const auto expect = [&](int64_t numerator) {
      ASSERT_EQ(divide.Divide(numerator), numerator / divisor) << numerator << " / " << divisor;
    };
    for (int64_t numerator = -100000; numerator <= 100000; ++numerator) expect(numerator);
    for (int i = 0; i < 100000; ++i) {
      const int64_t multiples = kFast / divisor;
      const int64_t multiple =
          divisor * static_cast<int64_t>(random.Real(-1, 1) * static_cast<double>(multiples));
      for (const int64_t numerator : {multiple - 1, multiple, multiple + 1}) {
        if (numerator > -kFast && numerator < kFast) expect(numerator);
      }
    }
    for (const int64_t numerator :
         {kFast - 1, -(kFast - 1), kFast, -kFast, kFast + 1, -(kFast + 1),
          std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
      expect(numerator);
    }
  }
}

}  // namespace
}  // namespace kel
