#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numeric>
#include <vector>

#include "base/numeric.h"
#include "index/chain_histograms.h"
#include "index/spectrum_features.h"

namespace kel {
namespace {

TEST(SpectrumFeatures, EqualThoseOfTheDirectTransform) {
  // A short slanted line and some dots: few enough to sum at every frequency.
  Image image(Size{141, 100});
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < 9; ++i) points.emplace_back(30 + 2 * i, 40 + i);
  points.insert(points.end(), {{0, 0}, {140, 99}, {77, 13}});
  for (const auto& [x, y] : points) image(x, y) = static_cast<uint8_t>(1 + x);

  std::array<double, 128> rings{};
  std::array<double, 12> wedges{};
  for (int v = -127; v <= 0; ++v) {
    for (int u = -127; u < (v < 0 ? 128 : 0); ++u) {
      const long ring = std::lround(std::hypot(u, v));
      if (ring >= 128) continue;
      std::complex<double> sum;
      for (const auto& [x, y] : points) sum += std::polar(255.0, -2 * kPi * (u * x + v * y) / 256);
      rings[ring] += std::norm(sum);
      const double degrees = std::round(std::atan2(std::abs(v), u) * 180 / kPi);
      if (ring <= 64) wedges[std::lround(degrees / 15) % 12] += std::norm(sum);
    }
  }
  const auto features = CalcSpectrumFeatures(image);
  ASSERT_TRUE(features);
  for (size_t k = 1; k <= 32; ++k) {
    EXPECT_EQ(features->rings[k - 1],
              std::lround(10000 * rings[k] / std::reduce(rings.begin(), rings.end())));
  }
  for (size_t k = 0; k < 12; ++k) {
    EXPECT_EQ(features->wedges[k], std::lround(1000 * wedges[k] / std::reduce(wedges.begin(), wedges.end())));
  }
}

TEST(SpectrumFeatures, NeedAnImageThatFitsTheGrid) {
  EXPECT_EQ(CalcSpectrumFeatures(Image(Size{256, 2}))->rings, SpectrumFeatures{}.rings);
  EXPECT_EQ(CalcSpectrumFeatures(Image(Size{257, 2})).GetStatus(), IndexStatus::kInvalidArgument);
  EXPECT_EQ(CalcSpectrumFeatures(Image(Size{1, 2})).GetStatus(), IndexStatus::kInvalidArgument);
}

TEST(VeinImage, CoversAllListsAndDrawsOnlyVeins) {
  FeatureSet features;
  features.veins.push_back(
      {SegmentForm::kDense, 0, {4, 4}, {10, 20}, {{0, {{0, 0}, {4, 1}, {5, 1}, {1, 4}}}}});
  features.outlines.push_back({SegmentForm::kDense, 0, {30, 5}, {}, {{0, {{2, 2}}}}});
  Image expected(Size{30, 24});
  expected(10, 20) = expected(14, 21) = kMaskSet;
  EXPECT_EQ(*DrawVeinImage(features), expected);
  features.outlines[0].size = {65535, 65535};
  EXPECT_EQ(DrawVeinImage(features).GetStatus(), IndexStatus::kInvalidArgument);
}

using Bins = std::map<int, int>;

Bins NonZero(const IndexResult<Bytes>& histogram) {
  Bins bins;
  for (size_t i = 0; i < histogram->size(); ++i) {
    if ((*histogram)[i] != 0) bins[static_cast<int>(i)] = (*histogram)[i];
  }
  return bins;
}

// A chain of which only the first, the middle and the last point matter.
Segment Stretch(size_t points, Point first, Point middle, Point last) {
  Segment segment{0, EngineVector<Point>(points, middle)};
  segment.point.front() = first;
  segment.point.back() = last;
  return segment;
}

TEST(ChainHistograms, CurvaturePointsTowardsTheChordInClockwiseQuadrants) {
  const VeinChains chains{{Stretch(11, {10, 10}, {15, 13}, {20, 10}),   // Top left, 270°.
                           Stretch(11, {53, 5}, {51, 10}, {53, 15}),    // Top right, 0°.
                           Stretch(11, {60, 65}, {65, 65}, {65, 60}),   // Bottom right, 225°.
                           Stretch(11, {10, 70}, {10, 65}, {15, 65}),   // Bottom left, 45°.
                           Stretch(11, {49, 50}, {50, 40}, {49, 30}),   // Just top left, 180°.
                           Stretch(11, {10, 10}, {15, 15}, {20, 20}),   // Straight.
                           Stretch(11, {10, 10}, {15, 15}, {10, 10}),   // Closed.
                           Stretch(10, {10, 10}, {15, 13}, {20, 10})},  // Too short.
                          {101, 100}};
  EXPECT_EQ(NonZero(CalcCurvatureIndex(chains)),
            (Bins{{27, 51}, {18, 51}, {36, 51}, {72 + 23, 51}, {108 + 5, 51}}));
}

TEST(ChainHistograms, DirectionsCountOnBothGrids) {
  const auto binsOf = [](Point first, Point last) {
    return NonZero(CalcSegmentDirectionIndex({{Stretch(5, first, first, last)}, {90, 120}}));
  };
  EXPECT_EQ(binsOf({14, 10}, {10, 10}), (Bins{{0, 255}, {18, 255}}));
  EXPECT_EQ(binsOf({50, 42}, {50, 37}), (Bins{{4 * 36 + 9, 255}, {1 * 36 + 18 + 9, 255}}));
  EXPECT_EQ(binsOf({74, 100}, {10, 101}), (Bins{{2 * 36 + 17, 255}, {4 * 36 + 18 + 17, 255}}));
  // The midpoint 44.5 rounds up to 45, where the right half begins; down to 44, or to the even 44, it would
  // stay in the left half.
  EXPECT_EQ(binsOf({40, 10}, {49, 10}), (Bins{{3 * 36, 255}, {1 * 36 + 18, 255}}));
}

TEST(ChainHistograms, TheLastCellTakesWhatLiesBeyond) {
  const Segment points{0, {{0, 0}, {14, 0}, {15, 10}, {255, 255}}};
  EXPECT_EQ(NonZero(CalcPositionIndex({{points}, {102, 70}})), (Bins{{0, 128}, {8, 64}, {48, 64}}));
  EXPECT_EQ(NonZero(CalcPositionIndex({{points}, {3, 3}})), (Bins{{48, 255}}));
  EXPECT_EQ(NonZero(CalcPositionIndex({{Segment{}}, {70, 70}})), Bins{});
}

TEST(ChainHistograms, SaySoWhenThereAreNoChains) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(CalcCurvatureIndex({{}, {70, 70}}).GetStatus(), IndexStatus::kInvalidArgument);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "calc_feature_curvature: Invalid args\n");
  // In Shift-JIS, without a line end.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "3KB\x82\xCC\x83\x66\x81\x5B\x83\x5E\x82\xC5\x82\xCD\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81\x43"
            "\x9C\x5D\x8B\xC8\x93\xC1\x92\xA5\x97\xCA\x82\xCC\x8E\x5A\x8F\x6F\x82\xAA\x82\xC5\x82\xAB\x82\xDC"
            "\x82\xB9\x82\xF1.");
}

}  // namespace
}  // namespace kel
