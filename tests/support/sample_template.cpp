/*
 * Random walks become chains, chains become a list, and a list with a fixed rectangle becomes a
 * feature set; the same seed and order of calls give the same data.
 */
#include "support/sample_template.h"

namespace kel::test {

Segment RandomChain(Random& random, int length) {
  Segment chain{.val = random.Byte()};
  int x = random.Int(0, kSampleSize.width - 1);
  int y = random.Int(0, kSampleSize.height - 1);
  int dx = 0;
  int dy = 0;
  for (int i = 0; i < length; ++i, x += dx, y += dy) {
    chain.point.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
    // The zero step at the start forces a first draw. Later steps last until chance or the image
    // border asks for a new one, and drawing repeats until the step moves and stays inside.
    for (bool turn = random.Chance(0.3);
         turn || (dx == 0 && dy == 0) || !Size(kSampleSize).Contains(x + dx, y + dy); turn = false) {
      dx = random.Int(-1, 1);
      dy = random.Int(-1, 1);
    }
  }
  return chain;
}

SegmentList RandomLines(Random& random, int count, int minLength, int maxLength) {
  SegmentList lines{.attr = SegmentForm::kDense, .size = kSampleSize};
  for (int i = 0; i < count; ++i)
    lines.segment.push_back(RandomChain(random, random.Int(minLength, maxLength)));
  return lines;
}

SegmentList RectangleOutline(Point topLeft, Point bottomRight) {
  Segment ring;
  Point at = topLeft;
  // Each side stops short of its last corner, which the next side adds, so no corner appears
  // twice.
  for (; at.x < bottomRight.x; ++at.x) ring.point.push_back(at);
  for (; at.y < bottomRight.y; ++at.y) ring.point.push_back(at);
  for (; at.x > topLeft.x; --at.x) ring.point.push_back(at);
  for (; at.y > topLeft.y; --at.y) ring.point.push_back(at);
  return {.attr = SegmentForm::kDense, .dnum = kSampleFlagWord, .size = kSampleSize, .segment = {ring}};
}

FeatureSet SampleFeatures(Random& random, int count) {
  return {.veins = {RandomLines(random, count, 5, 35)}, .outlines = {RectangleOutline({4, 4}, {123, 115})}};
}

}  // namespace kel::test
