// Stand-in line sets for exercising the template format. They wander at random and resemble no palm.
#pragma once

#include <cstdint>

#include "imaging/segment_list.h"
#include "support/random.h"
#include "template/feature_set.h"

namespace kel::test {

inline constexpr ListSize kSampleSize{128, 120};
inline constexpr uint16_t kSampleFlagWord = 0x8218;

/// An 8-connected chain of `length` points inside the sample image.
Segment RandomChain(Random& random, int length);

/// Dense chains with random values.
SegmentList RandomLines(Random& random, int count, int minLength, int maxLength);

/// The clockwise dense outline of a rectangle, corners included, under the sample flag word.
SegmentList RectangleOutline(Point topLeft, Point bottomRight);

/// One capture of `count` lines of 20 points on average.
FeatureSet SampleFeatures(Random& random, int count);

}  // namespace kel::test
