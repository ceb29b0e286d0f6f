// Points along a record's lines, each described by where the other key points lie around it.
#pragma once

#include <array>
#include <cstdint>

#include "matching/match_record.h"

namespace kel {

inline constexpr int kDescriptorRings = 14;
inline constexpr int kDescriptorBins = 14;

/// The sum of a normalised descriptor, and the distance of two key points that cannot match.
inline constexpr int kDescriptorScale = 4096;

/// A log-polar histogram of the key points within 43 pixels, outermost ring first, scaled to a sum of about
/// `kDescriptorScale`.
using ShapeDescriptor = std::array<uint16_t, kDescriptorRings * kDescriptorBins>;

struct KeyPoint {
  Point position;
  uint8_t direction = 0;  ///< The direction code of the nearest `MatchPoint`.
  GridCell cell;          ///< On the record's region grid.
  uint16_t line = 0;
  bool selected = false;   ///< Whether it is to get a descriptor.
  bool described = false;  ///< Whether it has one.
  ShapeDescriptor descriptor{};
};

/// In the order of the lines.
using KeyPointSet = EngineVector<KeyPoint>;

/// Every third point of each line, as far as it lies in the image. Every `selectionStep`-th key point and the
/// last of each line are selected.
KeyPointSet BuildKeyPoints(const MatchRecord& record, int selectionStep);

/// Gives every selected key point its descriptor.
void BuildShapeDescriptors(KeyPointSet& keyPoints);

/// Half the χ² distance of the descriptors; `kDescriptorScale` unless both key points have one and lie in the
/// same or neighbouring cells. Of a distance above `limit`, only that it is above is certain.
int CalcDescriptorDistance(const KeyPoint& a, const KeyPoint& b, int limit = kDescriptorScale);

}  // namespace kel
