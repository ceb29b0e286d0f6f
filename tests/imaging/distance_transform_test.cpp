/*
 * Compares three distance transforms with a brute-force search over all seeds: the nearest seed
 * with its distance, the squared distance and the city-block distance. Random small grids cover
 * the general case and ties, and chosen sizes cover the point at which the nearest-seed transform
 * changes its method. The last test fixes what remains in a grid that has nothing to measure from.
 */
#include "imaging/distance_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "base/numeric.h"
#include "support/images.h"

namespace kel {
namespace {

struct Seed {
  int x;
  int y;
};

std::vector<Seed> RandomSeeds(test::Random& random, Size size, int count) {
  std::vector<Seed> seeds(count);
  for (Seed& seed : seeds) seed = {random.Int(0, size.width - 1), random.Int(0, size.height - 1)};
  return seeds;
}

/// The nearest seed, then the lowest, then the leftmost; and its squared distance.
std::pair<Seed, int> FindNearest(const std::vector<Seed>& seeds, int x, int y) {
  const auto squared = [&](Seed seed) { return Square(seed.x - x) + Square(seed.y - y); };
  // Negating y prefers the larger one, which is lower in the image. From (1, 1), seeds at (0, 1),
  // (2, 1) and (1, 2) are equally near: (1, 2) wins, and without it (0, 1).
  const Seed nearest = std::ranges::min(seeds, {}, [&](Seed s) { return std::tuple(squared(s), -s.y, s.x); });
  return {nearest, squared(nearest)};
}

void ExpectNearestSeeds(Size size, const std::vector<Seed>& seeds) {
  // A distance other than 0 marks a cell without a seed, and its index 9 has to be overwritten.
  Plane<SeedCell> grid(size, {9, 1});
  // Where random seeds coincide, the last index stays. The expected index is therefore read back
  // from the grid, before the transform overwrites it.
  for (size_t i = 0; i < seeds.size(); ++i) grid(seeds[i].x, seeds[i].y) = {static_cast<uint16_t>(i), 0};
  const auto expected = test::MakePlane<SeedCell>(size, [&](int x, int y) {
    const auto [seed, squared] = FindNearest(seeds, x, y);
    // Distances are in sixteenths of a pixel: 3 across and 4 down give 5, stored as 80. The cap on
    // the square limits the result to 4096.
    return SeedCell{grid(seed.x, seed.y).index, Round<uint16_t>(16 * std::sqrt(std::min(squared, 65535)))};
  });
  ErrorRecord error;
  ASSERT_TRUE(CalcNearestSeedTransform(grid, error));
  ASSERT_TRUE(grid == expected) << size.width << " x " << size.height << ", " << seeds.size() << " seeds";
}

TEST(DistanceTransform, NearestSeedsAndTheirTiesEqualBruteForce) {
  test::Random random(1);
  for (int round = 0; round < 150; ++round) {
    const Size size = test::RandomSize(random, 40);
    ExpectNearestSeeds(size, RandomSeeds(random, size, random.Int(1, 40)));
  }
  // Grids whose diagonal is below 256 take another road than larger ones.
  for (const Size size :
       {Size{182, 182}, {183, 183}, {256, 23}, {23, 256}, {1, 256}, {1, 257}, {400, 12}, {12, 400}}) {
    // Corner seeds give the longest distances. At 182 × 182 the square reaches 2 × 181² = 65522,
    // just under 256² = 65536; at 183 × 183 it is 66248, just over.
    ExpectNearestSeeds(size, {{0, 0}});
    ExpectNearestSeeds(size, {{size.width - 1, size.height - 1}});
    ExpectNearestSeeds(size, RandomSeeds(random, size, 60));
  }
}

TEST(DistanceTransform, SquaredAndCityBlockDistancesEqualBruteForce) {
  test::Random random(2);
  ErrorRecord error;
  for (int round = 0; round < 150; ++round) {
    const Size size{random.Int(2, 40), random.Int(2, 40)};
    const std::vector<Seed> seeds = RandomSeeds(random, size, random.Int(1, 30));
    // Any value but 0 means a pixel to be measured; 7 shows that it need not be 1 or the full mask
    // value.
    Image mask(size, 7);
    for (const Seed seed : seeds) mask(seed.x, seed.y) = 0;

    auto squared = test::MakePlane<uint32_t>(size, mask);
    ASSERT_TRUE(CalcDistanceTransform(squared, error));
    ASSERT_EQ(squared,
              test::MakePlane<uint32_t>(size, [&](int x, int y) { return FindNearest(seeds, x, y).second; }));

    ASSERT_EQ(CalcCityBlockDistance(mask, {}), test::MakePlane<uint16_t>(size, [&](int x, int y) {
                int nearest = kUnreached;
                for (const Seed s : seeds) nearest = std::min(nearest, std::abs(s.x - x) + std::abs(s.y - y));
                return nearest;
              }));
  }
}

TEST(DistanceTransform, GridsWithoutAnythingToMeasureFromStayUnreached) {
  const Size size{5, 4};
  ErrorRecord error;
  Plane<uint32_t> squared(size, 1);
  EXPECT_TRUE(CalcDistanceTransform(squared, error));
  EXPECT_EQ(squared, Plane<uint32_t>(size, kNoFeature));

  Plane<SeedCell> seeds(size, {3, 1});
  // Having no seeds is not a failure: the call succeeds and resets the indices to 0.
  EXPECT_TRUE(CalcNearestSeedTransform(seeds, error));
  EXPECT_EQ(seeds, Plane<SeedCell>(size, {0, kUnreached}));

  EXPECT_EQ(CalcCityBlockDistance(Image(size, 1), {}), Plane<uint16_t>(size, kUnreached));
  // In this single row, (1, 0) stays unreached even though its neighbour is clear. The random
  // sizes above begin at 2.
  EXPECT_EQ(CalcCityBlockDistance(test::DrawMask({".##"}), {})(1, 0), kUnreached);

  EXPECT_FALSE(CalcNearestSeedTransform({}, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
