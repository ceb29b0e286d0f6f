#include "imaging/polyline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/sample_template.h"

namespace kel {
namespace {

using Points = EngineVector<Point>;

Points Dense(const Points& vertices) {
  ErrorRecord error;
  return DensifySegment({.point = vertices}, error).value().point;
}

Points Simplified(const Points& chain, double tolerance) {
  ErrorRecord error;
  return SimplifySegment({.point = chain}, tolerance, error).value().point;
}

TEST(Polyline, LinesRoundHalvesAwayFromTheirStart) {
  EXPECT_EQ(Dense({{0, 0}, {1, 3}}), (Points{{0, 0}, {0, 1}, {1, 2}, {1, 3}}));
  EXPECT_EQ(Dense({{0, 3}, {1, 0}}), (Points{{0, 3}, {0, 2}, {1, 1}, {1, 0}}));
  EXPECT_EQ(Dense({{2, 1}, {0, 0}, {0, 0}}), (Points{{2, 1}, {1, 0}, {0, 0}}));
  EXPECT_EQ(Dense({{0, 0}, {2, 1}}), (Points{{0, 0}, {1, 1}, {2, 1}}));
}

TEST(Polyline, AStraightLineKeepsItsEndsInEveryDirection) {
  for (int x = 50; x <= 150; x += 50) {
    for (int y = 50; y <= 150; y += 25) {
      if (x == 100 && y == 100) continue;
      const Points ends{{100, 100}, {static_cast<uint8_t>(x), static_cast<uint8_t>(y)}};
      for (const double tolerance : {1.0, 1.5, 6.0}) EXPECT_EQ(Simplified(Dense(ends), tolerance), ends);
    }
  }
}

TEST(Polyline, CornersHairpinsAndLoops) {
  const Points corner = Dense({{0, 0}, {9, 0}, {9, 9}});
  EXPECT_EQ(Simplified(corner, 1), (Points{{0, 0}, {9, 1}, {9, 9}}));
  EXPECT_EQ(Simplified(corner, 0), corner);
  // Only directions are tested, so a hairpin loses its tip.
  EXPECT_EQ(Simplified(Dense({{0, 0}, {20, 0}, {10, 0}}), 1), (Points{{0, 0}, {10, 0}}));
  EXPECT_EQ(Simplified({{5, 5}, {6, 5}, {6, 6}, {5, 5}}, 3), (Points{{5, 5}}));
}

TEST(Polyline, EveryPointStaysWithinTheToleranceOfItsPiece) {
  test::Random random(1);
  for (int round = 0; round < 300; ++round) {
    // Without revisits, a vertex identifies its place in the chain.
    Points chain;
    for (const Point point : test::RandomChain(random, 80).point) {
      if (std::ranges::find(chain, point) != chain.end()) break;
      chain.push_back(point);
    }
    const double tolerance = random.Real(0.1, 4);
    const Points vertices = Simplified(chain, tolerance);
    ASSERT_EQ(vertices.back(), chain.back());
    auto at = chain.begin();
    for (size_t i = 1; i < vertices.size(); ++i) {
      const double dx = vertices[i].x - vertices[i - 1].x;
      const double dy = vertices[i].y - vertices[i - 1].y;
      // A last vertex within the tolerance of its anchor has no direction to be tested.
      const double length = std::hypot(dx, dy);
      for (; *at != vertices[i]; ++at) {
        const double cross = (at->x - vertices[i - 1].x) * dy - (at->y - vertices[i - 1].y) * dx;
        EXPECT_TRUE(length < tolerance || std::abs(cross) / length <= tolerance + 1e-9) << round;
      }
    }
  }
}

TEST(Polyline, ListsMustHaveTheRightForm) {
  ErrorRecord error;
  EXPECT_FALSE(SimplifySegmentList({.attr = SegmentForm::kPolyline}, 1, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
  EXPECT_FALSE(DensifySegmentList({.attr = SegmentForm::kDense}, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
