#include "template/mask_page.h"

#include <gtest/gtest.h>

#include <climits>

#include "template/template_codec.h"

namespace kel {
namespace {

using Points = EngineVector<Point>;

SegmentList Veins(uint16_t width, uint16_t height) {
  return {.attr = SegmentForm::kDense, .size = {width, height}};
}

Image Filled(Size size, Box box) {
  Image image(size);
  for (int y = box.y; y < box.y + box.height; ++y)
    std::ranges::fill(image.Row(y).subspan(box.x, box.width), kMaskSet);
  return image;
}

TEST(MaskPage, RectanglesAreScaledAndClamped) {
  const Points whole{{0, 0}, {99, 0}, {99, 79}, {0, 79}, {0, 1}};
  const std::pair<MaskRectangle, Points> cases[] = {
      {{0, 0, 127, 127}, whole},
      {{INT_MIN, -5, INT_MAX, 500}, whole},
      {{32, 16, 64, 18}, {{25, 10}, {50, 10}, {50, 11}, {25, 11}}},
      {{64, 0, 32, 127}, {}},
  };
  for (const auto& [rectangle, points] : cases) {
    MaskPage page;
    const MaskResult result = SetMaskRectangle(Veins(100, 80), rectangle, page);
    EXPECT_EQ(result, points.empty() ? MaskResult::kNothingSet : MaskResult::kSet);
    EXPECT_EQ(page.linelist.segment.empty() ? Points() : page.linelist.segment[0].point, points);
  }
}

TEST(MaskPage, TheCornerLiesOppositeTheBox) {
  const std::pair<EdgeBox, Box> cases[] = {
      {{2, 3, 50, 60}, {88, 88, 40, 40}},     {{2, 70, 50, 126}, {88, 0, 40, 40}},
      {{70, 3, 126, 60}, {0, 88, 40, 40}},    {{70, 70, 126, 126}, {0, 0, 40, 40}},
      {{10, 10, 118, 118}, {88, 88, 40, 40}},
  };
  for (const auto& [box, corner] : cases) {
    MaskPage page;
    ErrorRecord error;
    ASSERT_EQ(SetMaskCorner(box, Veins(128, 128), page), MaskResult::kSet);
    EXPECT_EQ(*RenderMaskPage(page, error), Filled({128, 128}, corner));
  }
}

TEST(MaskPage, ATracedMaskSurvivesStoring) {
  PageList pages{VeinPage{.lines = Veins(64, 64)}, LinePage{.seglist = Veins(64, 64)}, MaskPage{},
                 ExtensionPage{}};
  ErrorRecord error;
  ASSERT_EQ(SetMaskPage(std::nullopt, Filled({128, 128}, {20, 40, 60, 30}), pages, error), MaskResult::kSet);
  ASSERT_EQ(pages.size(), 4U);
  const Bytes stream = EncodeTemplate(pages, {.options = {.maskTolerance = 0.1}}, error)->bytes;
  EXPECT_EQ(*RenderMaskPage(DecodeFeatureSet(stream, error)->masks.at(0), error),
            Filled({64, 64}, {10, 20, 30, 15}));
}

TEST(MaskPage, WhatCannotBeRendered) {
  ErrorRecord error;
  MaskPage page{.attr = MaskForm::kMarked};
  EXPECT_FALSE(RenderMaskPage(page, error));
  EXPECT_FALSE(error.set);
  EXPECT_EQ(TraceMaskImage(Veins(64, 64), Image({128, 128}), page, error), MaskResult::kNothingSet);
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kStepFailed);
  SetMaskRectangle(Veins(65535, 65535), {0, 0, 127, 127}, page);
  EXPECT_TRUE(RenderMaskPage(page, error).Failed());

  PageList noVeins{LinePage{}};
  EXPECT_EQ(SetMaskPage(std::nullopt, {}, noVeins, error), MaskResult::kNothingSet);
}

TEST(MaskPage, CuttingKeepsEachRunOutsideTheMask) {
  SegmentList lines = Veins(5, 2);
  lines.segment = {{7, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}}, {8, {{1, 1}}}, {9, {{2, 1}, {2, 2}}}, {}};
  ErrorRecord error;
  EXPECT_EQ(CutSegmentsByMask(Filled({5, 2}, {1, 0, 2, 2}), lines, error)->segment,
            (EngineVector<Segment>{{7, {{0, 0}}}, {7, {{3, 0}}}, {9, {{2, 2}}}}));
}

}  // namespace
}  // namespace kel
