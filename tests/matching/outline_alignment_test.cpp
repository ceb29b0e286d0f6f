/*
 * Checks that a known rotation, scale and shift between two outlines is recovered whichever vertex
 * comes first, and that outlines with too few usable vertices are refused.
 */
#include "matching/outline_alignment.h"

#include <gtest/gtest.h>

#include <vector>

namespace kel {
namespace {

const std::vector<Vec2> kPolygon = {{0, 0}, {40, -6}, {70, 10}, {82, 45}, {60, 70}, {15, 62}, {-8, 30}};

TEST(OutlineAlignment, RecoversASimilarityFromAnyStartingVertex) {
  std::vector<Vec2> moved;
  // The pair (-0.6, 1.1) is scale times cosine and sine: a turn of about 119 degrees with a scale
  // of about 1.25. The result must map the second outline onto the first.
  for (const auto [x, y] : kPolygon) moved.push_back({-0.6 * x - 1.1 * y + 12, 1.1 * x - 0.6 * y - 7});
  // The moved outline now starts at vertex 3, so pairing vertices by index would fail.
  std::ranges::rotate(moved, moved.begin() + 3);
  ErrorRecord error;
  const auto found = AlignOutlines(CreateOutlineShape(moved, {}, error).value(),
                                   CreateOutlineShape(kPolygon, {}, error).value(), 0, error);
  EXPECT_NEAR(found.value().rotation.x, -0.6, 1e-9);
  EXPECT_NEAR(found->rotation.y, 1.1, 1e-9);
  EXPECT_NEAR(found->translation.x, 12, 1e-7);
  EXPECT_NEAR(found->translation.y, -7, 1e-7);
}

TEST(OutlineAlignment, NeedsEnoughWeightedVertices) {
  ErrorRecord error;
  EXPECT_FALSE(CreateOutlineShape(std::span(kPolygon).first(2), {}, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
  EXPECT_FALSE(CreateOutlineShape(kPolygon, std::vector<double>{1, 0, 0, 0, 0, 0, 0}, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNotPossible);
  // Two weighted vertices are enough to create a shape, so the refusal has to come from the
  // alignment.
  const auto sparse = CreateOutlineShape(kPolygon, std::vector<double>{1, 1, 0, 0, 0, 0, 0}, error).value();
  EXPECT_FALSE(AlignOutlines(sparse, sparse, 36, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
