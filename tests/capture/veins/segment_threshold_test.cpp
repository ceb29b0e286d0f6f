// The weakest segment that the selection keeps: one whose score is exactly a 256th of the best, rounded down.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "capture/veins/segment_selection.h"

namespace kel {
namespace {

Segment Row(int y) {
  Segment line;
  for (uint8_t x = 0; x < 6; ++x) line.point.push_back({x, static_cast<uint8_t>(y)});
  return line;
}

TEST(SegmentThreshold, AScoreOfExactlyTheBestOver256IsKept) {
  // Field strengths in 256ths, so that each row scores its numerator. The best, 25855, over 256 is 100.996,
  // which rounds down to 100: the rows of 100 stay, the one of 99 goes.
  constexpr std::array kScores = {25855, 100, 99, 12800, 100};
  LineField field({6, 5});
  Skeleton skeleton{{}, Image({6, 5}, kEndPoint)};
  for (int y = 0; y < 5; ++y) {
    std::ranges::fill(field.Row(y), LineVector{kScores[y] / 256.0, 0});
    skeleton.segments.segment.push_back(Row(y));
  }
  // Value bytes: 255, 12800 x 255 / 25855 = 126, and 25500 / 25855 = 0 twice.
  const EngineVector<Segment> expected = {
      {255, Row(0).point}, {126, Row(3).point}, {0, Row(1).point}, {0, Row(4).point}};
  EXPECT_EQ(SelectVeinSegments(skeleton, field, {}).value().segment, expected);
}

}  // namespace
}  // namespace kel
