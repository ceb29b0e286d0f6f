/*
 * Checks the moments sampled from line points and the affine transforms proposed for pairs of such
 * samples. Carry computes what the moments of a sample become under a known transform; the tests
 * use it both to make targets and to verify the transforms that come back.
 */
#include "fixtures.h"
#include "matching/moment_pairs.h"
#include "support/random.h"

namespace kel::test {
namespace {

/// The sample of the same points after a transform.
MomentSample Carry(const MomentSample& m, const AffineTransform& t) {
  const auto form = [&](size_t r, size_t s) {
    // One entry of L M L^T, where L is the linear part of t and r and s are the starts of its
    // rows. The translation moves the mean only.
    return t[r] * t[s] * m.m00 + (t[r] * t[s + 1] + t[r + 1] * t[s]) * m.m01 + t[r + 1] * t[s + 1] * m.m11;
  };
  return {{t[0] * m.mean.x + t[1] * m.mean.y + t[2], t[3] * m.mean.x + t[4] * m.mean.y + t[5]},
          form(0, 0),
          form(0, 3),
          form(3, 3)};
}

TEST(MomentGrid, SamplesRowByRowAroundTheMean) {
  // Four points at (±0.1, ±0.2): the radius is 1.2 √0.05, about 0.27.
  const SegmentList lines = ListOf({Chain({40, 30}, 20, 0, 2), Chain({40, 70}, 20, 0, 2)}, {100, 100});
  ErrorRecord error;
  const MomentGrid grid = BuildMomentGrid(lines, {.step = 0.3, .halfCount = 1}, error).value();
  // The sample of all points comes first, then the 3 by 3 windows.
  ASSERT_EQ(grid.size(), 10U);
  EXPECT_NEAR(grid[0].m00, 0.01, 1e-15);
  EXPECT_NEAR(grid[0].m11, 0.04, 1e-15);
  // The window centred at (0.3, -0.3) reaches only the point (0.1, -0.2), which is 0.22 away. The
  // next one, at (-0.3, 0), has its nearest points 0.28 away, beyond the radius, so its mean stays
  // zero.
  EXPECT_NEAR(grid[3].mean.x, 0.1, 1e-15);
  EXPECT_NEAR(grid[3].mean.y, -0.2, 1e-15);
  EXPECT_EQ(grid[4].mean, Vec2{});

  // All points share one y, so there is no vertical spread.
  EXPECT_FALSE(BuildMomentGrid(ListOf({Chain({4, 3}, 1, 0, 20)}), {}, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(MomentPairs, AffineItemsCarryTheSourceMomentsOntoTheTargets) {
  Random random(5);
  std::array<int, 3> kinds{};
  for (int trial = 0; trial < 200; ++trial) {
    const MomentSample source = {{0.1, -0.05}, random.Real(0.03, 0.05), random.Real(-0.01, 0.01), 0.04};
    const auto near = [&](double value) { return value + random.Real(-0.15, 0.15); };
    const MomentSample target = Carry(source, {near(1), near(0), near(0), near(0), near(1), near(0)});
    ErrorRecord error;
    const auto items = BuildMomentPairs({source}, {target}, PoseRange{}, error);
    for (const MomentPairItem& item : items.value()) {
      ++kinds[static_cast<size_t>(item.kind)];
      const MomentSample carried = Carry(source, item.transform);
      EXPECT_LE(std::abs(item.pose.angle), PoseRange{}.angleMax);
      EXPECT_NEAR(carried.mean.x, target.mean.x, 1e-12);
      EXPECT_NEAR(carried.mean.y, target.mean.y, 1e-12);
      // A plain item matches the means only; the other kinds must also reproduce the second
      // moments.
      if (item.kind == MomentPairKind::kPlain) continue;
      EXPECT_NEAR(carried.m00, target.m00, 1e-9);
      EXPECT_NEAR(carried.m01, target.m01, 1e-9);
      EXPECT_NEAR(carried.m11, target.m11, 1e-9);
    }
  }
  // Without this a kind that never came up would pass unchecked.
  EXPECT_GT(std::ranges::min(kinds), 10);
}

TEST(MomentPairs, SecondItemRecoversASimilarity) {
  // The moments must differ between the axes: if they were equal with no mixed term, a rotation
  // would leave them unchanged and could not be recovered.
  const MomentSample source = {{}, 0.05, 0.004, 0.03};
  const double cosine = 1.1 * std::cos(0.2);
  const double sine = 1.1 * std::sin(0.2);
  ErrorRecord error;
  const auto items =
      BuildMomentPairs({source}, {Carry(source, {cosine, -sine, 0, sine, cosine, 0})}, {}, error);
  EXPECT_NEAR(items.value().at(1).pose.angle, 0.2, 1e-12);
  EXPECT_NEAR(items.value().at(1).pose.scaleX, 1.1, 1e-12);
}

}  // namespace
}  // namespace kel::test
