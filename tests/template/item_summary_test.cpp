#include "template/item_summary.h"

#include <gtest/gtest.h>

#include <tuple>

#include "imaging/polyline.h"
#include "support/sample_template.h"
#include "template/mask_page.h"
#include "template/template_codec.h"

namespace kel {
namespace {

SegmentList Lines(EngineVector<Segment> polylines) {
  ErrorRecord error;
  const SegmentList list{
      .attr = SegmentForm::kPolyline, .size = test::kSampleSize, .segment = std::move(polylines)};
  return DensifySegmentList(list, error).value();
}

Outcome<ItemSummary> Summarise(FeatureSet features, double lineTolerance = 0.1) {
  ErrorRecord error;
  const TemplateEncoding encoding{.options = {.lineTolerance = lineTolerance}};
  return BuildItemSummary(EncodeFeatureSet(std::move(features), encoding, error).value().bytes, error);
}

TEST(ItemSummary, DescribesEveryPage) {
  // The region is 40 × 80 from (10, 20), so a cell is 10 × 20.
  FeatureSet features{
      .veins = {Lines({{10, {{5, 25}, {24, 25}}}, {40, {{10, 30}, {19, 30}}}}), Lines({})},
      .outlines = {test::RectangleOutline({10, 20}, {49, 99})},
      .masks = {{}},
  };
  SetMaskRectangle(features.veins[0], {0, 0, 39, 39}, features.masks[0]);
  const auto summary = Summarise(features);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->tag, FormatTag::kHB);
  EXPECT_EQ(summary->extension, (Bytes{2, 3, 3, 0, 0, 0}));
  ASSERT_EQ(summary->items.size(), 5U);

  const auto& veins = std::get<VeinItem>(summary->items[0].item);
  EXPECT_EQ(std::tuple(veins.segmentCount, veins.pointCount, veins.lengthDeviation), std::tuple(2, 30, 5.0));
  EXPECT_EQ(veins.counts, (std::array<uint32_t, 16>{20, 5}));
  EXPECT_EQ(veins.meanValues, (std::array<double, 16>{25, 10}));

  const auto& outline = std::get<OutlineItem>(summary->items[1].item);
  EXPECT_EQ(std::tuple(outline.x0, outline.y0, outline.x1, outline.y1, outline.area),
            std::tuple(10, 20, 50, 100, 3200));
  EXPECT_EQ(outline.vertices.count, 5);
  EXPECT_EQ(outline.vertices.points[2], (Point{49, 99}));

  EXPECT_EQ(std::get<MaskItem>(summary->items[2].item).vertices.count, 5);
  EXPECT_EQ(std::get<VeinItem>(summary->items[3].item).lengthDeviation, 0);
  EXPECT_EQ(summary->items[4].type, PageType::kExtension);
}

TEST(ItemSummary, OutlinesAreReducedToThirtyTwoVertices) {
  const auto vertices = [](const SegmentList& outline) {
    return std::get<OutlineItem>(Summarise({{Lines({})}, {outline}}, 0)->items.at(1).item).vertices;
  };
  SegmentList ring = test::RectangleOutline({10, 10}, {18, 18});
  EXPECT_EQ(vertices(ring).count, 32);
  ring.segment[0].point.push_back({10, 10});
  EXPECT_EQ(vertices(ring).count, 32);
  EXPECT_LE(vertices(test::RectangleOutline({10, 10}, {100, 100})).count, 5);

  // No tolerance removes a vertex of 18 separate strokes of 50 points: every 300th point is taken.
  EngineVector<Segment> strokes;
  for (uint8_t x = 0; x < 90; x += 5) strokes.push_back({0, {{x, 0}, {x, 49}}});
  EXPECT_EQ(vertices(Lines(strokes)).points, (std::array<Point, 32>{{{0, 0}, {30, 0}, {60, 0}}}));
}

TEST(ItemSummary, NeedsVeinsAndAnOutlineOfTheirSize) {
  SegmentList narrow = Lines({});
  narrow.size.width = 100;
  for (const FeatureSet& features :
       {FeatureSet{{Lines({})}}, FeatureSet{{}, {narrow}}, FeatureSet{{Lines({})}, {narrow}}}) {
    const auto summary = Summarise(features);
    EXPECT_FALSE(summary || summary.Failed());
  }
}

}  // namespace
}  // namespace kel
