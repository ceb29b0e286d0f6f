#pragma once

#include "support/random.h"
#include "template/template_codec.h"

namespace kel::test {

/// A template of 140 × 120 with random winding chains in place of veins.
inline Bytes ScribbledTemplate(uint64_t seed) {
  Random random(seed);
  SegmentList veins;
  veins.attr = SegmentForm::kDense;
  veins.size = {140, 120};
  SegmentList outline = veins;
  for (int chain = 0; chain < 25; ++chain) {
    Segment& segment = veins.segment.emplace_back();
    constexpr int kSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    int x = random.Int(0, 139);
    int y = random.Int(0, 119);
    for (int heading = random.Int(0, 7); segment.point.size() < 40 && Size(veins.size).Contains(x, y);) {
      segment.point.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
      if (random.Chance(0.3)) heading = (heading + random.Int(7, 9)) % 8;
      x += kSteps[heading][0];
      y += kSteps[heading][1];
    }
  }
  outline.segment.push_back({0, {{0, 0}, {1, 0}, {2, 0}}});
  ErrorRecord error;
  return EncodeFeatureSet({{veins}, {outline}, {}}, {}, error).value().bytes;
}

}  // namespace kel::test
