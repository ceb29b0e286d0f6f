/*
 * Drives a grid of point buckets and a plain list through the same random insertions and removals,
 * and after each step compares a search of the grid with a filtered scan of the list. Results must
 * agree in order as well as in content. A second test covers the largest size, the tag range and
 * refused arguments.
 */
#include "imaging/bucket_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "support/images.h"
#include "support/memory_watch.h"

namespace kel {
namespace {

TEST(BucketGrid, SearchesEqualAScanOfAllPoints) {
  test::Random random(1);
  ErrorRecord error;
  for (int round = 0; round < 30; ++round) {
    const Size size = test::RandomSize(random, 30);
    const Size cell = test::RandomSize(random, 12);
    BucketGrid grid = *CreateBucketGrid(size, cell, error);
    EngineVector<BucketPoint> filed;
    const auto anywhere = [&] {  // Also just outside the image.
      return Point{static_cast<uint8_t>(random.Int(0, size.width)),
                   static_cast<uint8_t>(random.Int(0, size.height))};
    };
    for (int step = 0; step < 200; ++step) {
      const bool pickFiled = !filed.empty() && random.Chance(0.3);
      // Positions and tags come from small ranges, so equal points get filed more than once; both
      // sides keep the copies.
      const BucketPoint point = pickFiled ? filed[random.Next() % filed.size()]
                                          : BucketPoint{anywhere(), random.Int(0, 1), random.Int(0, 1)};
      const auto known = std::ranges::find(filed, point);
      ASSERT_EQ(grid.FindBucketPoint(point), known != filed.end());
      if (pickFiled || random.Chance(0.1)) {
        ASSERT_EQ(grid.RemoveBucketPoint(point), known != filed.end());
        // Erases the earliest copy and keeps the order of the rest, which the grid has to match
        // because the results are compared in order.
        if (known != filed.end()) filed.erase(known);
      } else {
        const bool inside = size.Contains(point.position.x, point.position.y);
        ASSERT_EQ(grid.InsertBucketPoint(point), inside);
        if (inside) filed.push_back(point);
      }

      const Point centre = anywhere();
      // A radius of -1 finds nothing, not even a point at the centre itself.
      const int radius = random.Int(-1, 10);
      const BucketMetric metric = step % 2 == 0 ? BucketMetric::kEuclidean : BucketMetric::kChessboard;
      EngineVector<BucketPoint> expected = filed;
      std::erase_if(expected, [&](const BucketPoint& p) {
        const int dx = std::abs(p.position.x - centre.x);
        const int dy = std::abs(p.position.y - centre.y);
        return !size.Contains(centre.x, centre.y) || std::max(dx, dy) > radius ||
               (metric == BucketMetric::kEuclidean && dx * dx + dy * dy > radius * radius);
      });
      // Cells come row by row, and the stable sort keeps the order of insertion within a cell.
      // With cells of 4 × 3, the point (5, 7) sorts under row 2, column 1.
      std::ranges::stable_sort(expected, {}, [&](const BucketPoint& p) {
        return std::pair(p.position.y / cell.height, p.position.x / cell.width);
      });
      ASSERT_EQ(grid.CollectBucketPoints(centre, metric, radius), expected);
      ASSERT_EQ(grid.CountBucketPoints(centre, metric, radius), std::ssize(expected));
    }
  }
}

TEST(BucketGrid, LimitsSizesTagsAndMemory) {
  ErrorRecord error;
  const test::MemoryWatch memory;
  BucketGrid grid = *CreateBucketGrid({65535, 65535}, {4, 4}, error);
  // The full size would need 16384 × 16384 cells, but 8-bit coordinates reach only 64 × 64 of
  // them.
  EXPECT_LT(memory.PeakBytes(), 100'000);
  EXPECT_TRUE(grid.InsertBucketPoint({{255, 255}, 65535, 65535}));
  EXPECT_FALSE(grid.InsertBucketPoint({{1, 1}, 65536, 0}));
  // The square of this radius does not fit 32 bits, yet the point must be found. The count also
  // shows that the refused point was not filed.
  EXPECT_EQ(grid.CountBucketPoints({0, 0}, BucketMetric::kEuclidean, INT32_MAX), 1);

  EXPECT_FALSE(CreateBucketGrid({65536, 8}, {4, 4}, error));
  // A cell height of 0 would leave nothing to divide by.
  EXPECT_FALSE(CreateBucketGrid({8, 8}, {4, 0}, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
