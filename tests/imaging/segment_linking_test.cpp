#include "imaging/segment_linking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "imaging/polyline.h"
#include "support/sample_template.h"

namespace kel {
namespace {

using Segments = EngineVector<Segment>;

Segment Line(EngineVector<Point> vertices, uint8_t val = 0) {
  ErrorRecord error;
  return DensifySegment({val, std::move(vertices)}, error).value();
}

Segments Linked(Segments segments, int tolerance = 4) {
  SegmentList list{.attr = SegmentForm::kDense, .size = {256, 256}, .segment = std::move(segments)};
  ErrorRecord error;
  const auto result = LinkSegmentEnds(tolerance, list, error);
  EXPECT_EQ(result, list.segment.empty() ? LinkResult::kNothingLeft : LinkResult::kLinked);
  return list.segment;
}

TEST(SegmentLinking, ExtendsAtEitherEnd) {
  ErrorRecord error;
  Segment segment{.point = {{10, 10}}};
  ASSERT_TRUE(ExtendSegmentToPoint(SegmentEnd::kFirst, {14, 12}, segment, error));
  ASSERT_TRUE(ExtendSegmentToPoint(SegmentEnd::kFirst, {8, 9}, segment, error));
  EXPECT_EQ(segment.point,
            (EngineVector<Point>{{8, 9}, {9, 9}, {10, 10}, {11, 11}, {12, 11}, {13, 12}, {14, 12}}));

  segment.point.resize(65535);
  EXPECT_FALSE(ExtendSegmentToPoint(SegmentEnd::kLast, {1, 0}, segment, error));
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

TEST(SegmentLinking, ClosesAGapWhicheverWayTheSegmentsRun) {
  for (const Segment& second : {Line({{23, 5}, {40, 5}}, 2), Line({{40, 5}, {23, 5}}, 2)}) {
    EXPECT_EQ(Linked({Line({{0, 5}, {20, 5}}, 1), second}), Segments{Line({{0, 5}, {40, 5}}, 1)});
    EXPECT_EQ(Linked({Line({{20, 5}, {0, 5}}, 1), second}), Segments{Line({{40, 5}, {0, 5}}, 1)});
  }
  const Segments apart{Line({{0, 5}, {20, 5}}), Line({{25, 5}, {40, 5}})};
  EXPECT_EQ(Linked(apart), apart);
}

TEST(SegmentLinking, LooseEndsAreDrawnToTheEndVisitedFirst) {
  const Segment first = Line({{0, 50}, {20, 50}});
  EXPECT_EQ(Linked({first, Line({{20, 47}, {20, 20}}), Line({{23, 50}, {60, 50}})}, 3),
            (Segments{first, Line({{20, 50}, {20, 20}}), Line({{20, 50}, {60, 50}})}));
}

TEST(SegmentLinking, BridgesToAJunctionAndMergesNothingThere) {
  const Segment ahead = Line({{23, 50}, {150, 50}}, 9);
  const Segment aside = Line({{23, 50}, {90, 120}}, 3);
  EXPECT_EQ(Linked({Line({{0, 50}, {20, 50}}, 1), ahead, aside}),
            (Segments{Line({{0, 50}, {23, 50}}, 1), ahead, aside}));
}

TEST(SegmentLinking, OfEquallyNearEndsTheBestAlignedWins) {
  const Segment first = Line({{0, 50}, {20, 50}});
  const Segment along = Line({{22, 51}, {60, 51}});
  // These two share their end, so it cannot be drawn over later.
  const Segment across = Line({{22, 49}, {22, 20}});
  const Segment slanted = Line({{30, 20}, {22, 49}});
  const Segments expected{Line({{0, 50}, {21, 50}, {22, 51}, {60, 51}}),
                          Line({{30, 20}, {22, 49}, {22, 20}})};
  EXPECT_EQ(Linked({first, across, slanted, along}, 3), expected);
  EXPECT_EQ(Linked({first, along, across, slanted}, 3), expected);
}

TEST(SegmentLinking, TwoJunctionsAreBridgedOnlyBelowFortyFiveDegrees) {
  const auto junctions = [](Point farEnd) {
    return Segments{Line({{0, 50}, {20, 50}}, 1), Line({{20, 50}, {20, 20}}, 9), Line({{23, 50}, farEnd}, 5),
                    Line({{23, 50}, {23, 10}}, 9)};
  };
  EXPECT_EQ(Linked(junctions({63, 90})),
            (Segments{Line({{0, 50}, {20, 50}, {20, 20}}, 1), Line({{23, 10}, {23, 50}, {63, 90}}, 5)}));

  Segments bridged = junctions({63, 89});
  bridged.push_back(Line({{20, 50}, {23, 50}}, 5));
  EXPECT_EQ(Linked(junctions({63, 89})), bridged);
}

TEST(SegmentLinking, DropsLooseShortSegments) {
  const Segment fivePoints = Line({{100, 100}, {104, 100}});
  EXPECT_EQ(Linked({Line({{0, 0}, {3, 0}}), fivePoints, Line({{50, 50}})}), Segments{fivePoints});
  EXPECT_TRUE(Linked({Line({{0, 0}, {3, 0}})}).empty());
  // A spur on a junction goes, which lets the other two merge.
  EXPECT_EQ(Linked({Line({{0, 9}, {20, 9}}), Line({{20, 9}, {40, 9}}), Line({{20, 9}, {20, 6}})}, 4).size(),
            1U);
}

TEST(SegmentLinking, SmallTolerancesChangeNothingAndNegativeOnesFail) {
  const Segments dot{Line({{50, 50}})};
  EXPECT_EQ(Linked(dot, 1), dot);
  SegmentList list;
  ErrorRecord error;
  EXPECT_FALSE(LinkSegmentEnds(-1, list, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(SegmentLinking, RandomLinesStayConnectedAndKeepTheirPoints) {
  test::Random random(2);
  const Segments lines = test::RandomLines(random, 400, 1, 12).segment;
  const Segments linked = Linked(lines);
  Image drawn(test::kSampleSize);
  for (const Segment& segment : linked) {
    for (Point previous = segment.point.front(); const Point point : segment.point) {
      EXPECT_LE(std::max(std::abs(point.x - previous.x), std::abs(point.y - previous.y)), 1);
      drawn(point.x, point.y) = kMaskSet;
      previous = point;
    }
  }
  for (const Segment& segment : lines) {
    if (segment.point.size() <= 4) continue;
    for (const Point point : segment.point) EXPECT_EQ(drawn(point.x, point.y), kMaskSet);
  }
}

}  // namespace
}  // namespace kel
