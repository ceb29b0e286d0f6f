#include "template/feature_quantity.h"

#include <gtest/gtest.h>

#include <bit>

#include "support/sample_template.h"
#include "template/template_codec.h"

namespace kel {
namespace {

/// A capture that passes every test until a field is changed.
struct Case {
  uint32_t flags = 0;
  QuantityMode mode = QuantityMode::kHL;
  int segments = 40;
  int points = 11;
  ListSize size{100, 100};
  QuantityReference reference{.values = {100, 100, 100}};
  int maskColumn = 80;
  int maskPixels = 0;
  uint8_t grey = 1;
  double blobRatio = 0;
};

std::optional<QuantityRating> Rate(const Case& c, Size reduced = {160, 120}) {
  test::Random random(1);
  SegmentList lines = test::RandomLines(random, c.segments, c.points, c.points);
  lines.size = c.size;
  Image mask(reduced);
  for (int y = 0; y < c.maskPixels; ++y) mask(c.maskColumn, y) = kMaskSet;
  ErrorRecord error;
  const Bytes stream = EncodeFeatureSet({.veins = {lines}}, {}, error).value().bytes;
  return CheckFeatureQuantity(c.reference, c.mode, stream, {Image(reduced, c.grey), mask, c.blobRatio},
                              error);
}

TEST(FeatureQuantity, EachFlagRisesAtItsLimit) {
  using enum QuantityMode;
  const Case cases[] = {
      {.flags = 0, .segments = 36},
      {.flags = 1, .segments = 35},
      {.flags = 1, .segments = 125},
      {.flags = 0, .segments = 124},
      {.flags = 0, .segments = 89, .points = 10},
      {.flags = 8, .segments = 90, .points = 10},
      {.flags = 4, .reference = {4, {100, 100, 100}}},
      {.flags = 0, .reference = {3, {6, 6, 4}}},
      {.flags = 128, .mode = kH2, .reference = {0, {8, 100, 100}, {-3, 0, 0}}},
      {.flags = 1 | 4 | 8, .mode = kOtherFormat},
      {.flags = 0, .size = {100, 75}, .blobRatio = 1},
      {.flags = 0, .mode = kHM, .reference = {}, .maskColumn = 7, .maskPixels = 49, .grey = 0},
      {.flags = 2, .mode = kHM, .size = {100, 75}},
      {.flags = 2, .mode = kH2Flagged, .size = {100, 140}},
      {.flags = 16, .mode = kHM, .maskColumn = 152, .maskPixels = 50, .grey = 0},
      {.flags = 0, .mode = kHM, .maskColumn = 6, .maskPixels = 19},
      {.flags = 32, .mode = kHM, .maskColumn = 6, .maskPixels = 20},
      {.flags = 32 | 64, .mode = kHM, .maskColumn = 153, .maskPixels = 20, .blobRatio = 0.01},
  };
  for (const Case& c : cases) {
    const QuantityRating rating = Rate(c).value();
    EXPECT_EQ(rating.flags, c.flags) << "case " << &c - cases;
    EXPECT_EQ(rating.flagCount, static_cast<uint32_t>(std::popcount(c.flags)));
  }
}

TEST(FeatureQuantity, OnlyTheShapeTestsNeedImages) {
  EXPECT_TRUE(Rate({}, {0, 0}));
  EXPECT_FALSE(Rate({.mode = QuantityMode::kH2Flagged}, {160, 100}));
}

}  // namespace
}  // namespace kel
