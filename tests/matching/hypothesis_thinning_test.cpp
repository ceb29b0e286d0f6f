// How far apart two poses must be for both to survive the thinning.
#include <gtest/gtest.h>

#include "matching/hypothesis_list.h"

namespace kel {
namespace {

TEST(HypothesisThinning, PosesExactlyTheLeastDistanceApartBothStay) {
  // The second pose differs from the first by 0.375 in the x shift and 0.5 in the y scale: a distance of
  // sqrt(0.140625 + 0.25) = 0.625, exact in binary. Their largest difference alone is 0.5, their sum 0.875.
  const struct {
    double minApart;
    size_t kept;
  } cases[] = {{0.5, 2}, {0.625, 2}, {0.6250000001, 1}, {0.875, 1}};
  for (const auto& [minApart, kept] : cases) {
    HypothesisList list;
    AppendHypothesis(list, {}, {1, 0, 0, 0, 1, 0}, 0.1, {});
    AppendHypothesis(list, {}, {1, 0, 0.375, 0, 1.5, 0}, 0.2, {});
    ThinHypotheses(list, 5, minApart);
    EXPECT_EQ(list.size(), kept) << minApart;
  }
}

}  // namespace
}  // namespace kel
