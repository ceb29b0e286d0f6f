#include "imaging/outline_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/images.h"

namespace kel {
namespace {

/// Positive when `p` lies to the right of the way from `a` to `b`, on the screen.
int Side(PixelPosition a, PixelPosition b, PixelPosition p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool InsideConvex(const Outline& corners, PixelPosition p) {
  for (size_t i = 0; i < corners.size(); ++i) {
    if (Side(corners[i], corners[(i + 1) % corners.size()], p) < 0) return false;
  }
  return true;
}

TEST(OutlineShapes, TheHullEnclosesAllPointsAndFillsExactly) {
  test::Random random(1);
  ErrorRecord error;
  for (int round = 0; round < 200; ++round) {
    Outline points(random.Int(8, 30));
    for (PixelPosition& point : points) point = {random.Int(-2, 13), random.Int(-2, 11)};
    const Outline hull = ConvexHull(points);
    ASSERT_GE(hull.size(), 3U);
    for (size_t i = 0; i < hull.size(); ++i) {
      ASSERT_NE(std::ranges::find(points, hull[i]), points.end());
      ASSERT_GT(Side(hull[i], hull[(i + 1) % hull.size()], hull[(i + 2) % hull.size()]), 0);
    }
    for (const PixelPosition point : points) ASSERT_TRUE(InsideConvex(hull, point));

    Image mask({12, 10});
    ASSERT_TRUE(DrawStarPolygon(mask, hull, points.front(), error));
    ASSERT_EQ(mask, test::MakeMask(mask.GetSize(), [&](int x, int y) { return InsideConvex(hull, {x, y}); }));
  }
}

TEST(OutlineShapes, HullsOfFewDistinctDirections) {
  EXPECT_EQ(ConvexHull(Outline{{0, 0}, {2, 2}, {4, 4}, {0, 4}, {4, 0}}),
            (Outline{{4, 0}, {4, 4}, {0, 4}, {0, 0}}));
  EXPECT_EQ(ConvexHull(Outline{{1, 1}, {2, 2}, {0, 0}}), (Outline{{0, 0}, {2, 2}}));
  EXPECT_EQ(ConvexHull(Outline(5, {3, 3})), (Outline{{3, 3}}));
}

TEST(OutlineShapes, TheStarOutlineKeepsWhatNoNearerPointHides) {
  ErrorRecord error;
  const Outline neighbours{{4, 4}, {5, 4}, {6, 4}, {4, 5}, {5, 5}, {6, 5}, {4, 6}, {5, 6}, {6, 6}, {9, 5}};
  EXPECT_EQ(StarOutline(neighbours, {5, 5}, error)->outline, (Outline{{4, 5}, {5, 4}, {6, 5}, {5, 6}}));

  const auto circle = StarOutline(Outline{{3, 4}, {-4, -3}, {5, 0}, {-3, 4}, {4, 3}, {0, -5}}, {}, error);
  EXPECT_EQ(circle->outline, (Outline{{-4, -3}, {0, -5}, {5, 0}, {4, 3}, {3, 4}, {-3, 4}}));
  EXPECT_EQ(circle->nearestDistance, 5);

  EXPECT_FALSE(StarOutline(Outline{{1, 0}, {2, 0}, {0, 1}}, {}, error));
  EXPECT_EQ(error.code, ErrorCode::kStepFailed);
}

TEST(OutlineShapes, FindsTheLongestOutlineAndTheDeepestPoint) {
  const Image mask = test::DrawMask({"##.....",  //
                                     "...####",  //
                                     "...####",  //
                                     "...####"});
  ErrorRecord error;
  EXPECT_EQ(LongestOutline(mask, error)->size(), 10U);
  EXPECT_EQ(FindDeepestPoint(mask, error), (PixelPosition{4, 2}));
  EXPECT_TRUE(LongestOutline(Image({3, 3}), error)->empty());
  EXPECT_EQ(FindDeepestPoint(Image({3, 3}), error), (PixelPosition{0, 0}));
}

}  // namespace
}  // namespace kel
