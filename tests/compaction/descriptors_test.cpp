#include <gtest/gtest.h>

#include <cstdlib>

#include "../template/stream_builder.h"
#include "compaction/index_descriptors.h"
#include "compaction/line_raster.h"
#include "lines.h"
#include "matching/all_pairs.h"
#include "support/synthetic_palm.h"

namespace kel::test {
namespace {

const LineMapping kIdentity{.transform = MakeFixedTransform(kIdentityTransform).value()};

EngineVector<Segment> Raster(EngineVector<Segment> source, ListSize size, int tolerance,
                             const LineMapping& mapping = kIdentity) {
  ErrorRecord error;
  return RasterizeSegmentList(DenseLines({}, std::move(source)), DenseLines(size), mapping, tolerance, error)
      .value()
      .segment;
}

TEST(LineRaster, JoinsPointsWithinTheToleranceAndOnlyWithinALine) {
  using Lines = EngineVector<Segment>;
  const Segment sparse{7, {{1, 1}, {1, 1}, {4, 1}, {9, 1}}};
  EXPECT_EQ(Raster({sparse}, {20, 20}, 4), (Lines{Chain({{1, 1}, {4, 1}}, 7), {7, {{9, 1}}}}));
  EXPECT_EQ(Raster({sparse}, {20, 20}, 0).size(), 3U);

  const Lines touching{Chain({{0, 0}, {3, 0}}), Chain({{4, 0}, {6, 0}})};
  EXPECT_EQ(Raster(touching, {20, 20}, 4), touching);

  const Segment leaving = Chain({{8, 0}, {12, 0}, {12, 9}, {8, 9}}, 3);
  EXPECT_EQ(Raster({leaving}, {10, 10}, 4), (Lines{Chain({{8, 0}, {9, 0}}, 3), Chain({{9, 9}, {8, 9}}, 3)}));
}

TEST(LineRaster, ScalesThenDisplacesByTheCellOfTheMappedPoint) {
  LineMapping mapping = kIdentity;
  mapping.scale = 2;
  // On the grid of 256, not 300: (100, 40) lies in column 3 and row 1, (0, 0) is pushed out.
  mapping.displacements.emplace().at(3 * 8 + 1) = {2, -3};
  mapping.displacements->at(0) = {-1, 0};
  EXPECT_EQ(Raster({{0, {{0, 0}, {200, 80}}}}, {600, 600}, 1, mapping),
            (EngineVector<Segment>{{0, {{102, 37}}}}));
}

TEST(IndexDescriptors, DensityCountsColumnByColumn) {
  IndexDescriptor expected{};
  EXPECT_EQ(MakeDensityDescriptor(DenseLines({128, 96})), expected);
  expected[51] = 255;
  expected[1] = 255 / 4;
  const Segment points{0, {{100, 40}, {101, 40}, {102, 40}, {111, 47}, {15, 12}, {128, 0}, {0, 96}}};
  EXPECT_EQ(MakeDensityDescriptor(DenseLines({128, 96}, {points})), expected);
}

TEST(IndexDescriptors, CoverageWeighsTheRectangle) {
  ErrorRecord error;
  IndexDescriptor expected{};
  expected.fill(1);
  EXPECT_EQ(MakeCoverageDescriptor({128, 128}, std::nullopt, error), expected);
  expected.fill(8);
  expected[8] = 24;
  expected[9] = expected[16] = 16;
  expected[17] = 12;
  EXPECT_EQ(MakeCoverageDescriptor({128, 128}, BlockRect{16, -5, 40, 24}, error), expected);
  EXPECT_FALSE(MakeCoverageDescriptor({7, 128}, std::nullopt, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(IndexDescriptors, NeedBothPages) {
  ErrorRecord error;
  for (const Bytes& stream : {Join({Tag(), ChainPage()}), Join({Tag(), OutlinePage()}), Bytes{1, 2, 3}}) {
    const auto descriptor = CreateIndexDescriptors(stream, error);
    EXPECT_TRUE(!descriptor && !descriptor.Failed());
  }
}

TEST(IndexDescriptors, AMatchCarriesTheDensityIntoTheSecondImage) {
  const SyntheticPalm palm = MakePalm(3);
  const Bytes first = Serialise(DrawFeatures(palm));
  const Bytes second = Serialise(DrawFeatures(palm, {.size = {150, 132}, .degrees = 5, .shift = {6, -4}}));
  MatchParams params{.momentSetting = kBuildMomentGrid};
  MatchResult match = InitMatchResult(params);
  ErrorRecord error;
  ASSERT_TRUE(MatchSerialisedTemplates(first, second, match, params, error));

  const auto distanceToSecond =
      [&, target = *CreateIndexDescriptors(second, error)](const IndexDescriptor& density) {
        int sum = 0;
        for (size_t i = 0; i < density.size(); ++i) sum += std::abs(density[i] - target[i]);
        return sum;
      };
  const auto mapped = CreateIndexDescriptors(first, match, std::nullopt, error);
  ASSERT_TRUE(mapped);
  EXPECT_LT(3 * distanceToSecond(mapped->density), distanceToSecond(*CreateIndexDescriptors(first, error)));
}

}  // namespace
}  // namespace kel::test
