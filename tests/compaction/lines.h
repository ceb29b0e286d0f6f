#pragma once

#include <utility>

#include "imaging/polyline.h"

namespace kel::test {

/// The dense chain through some vertices.
inline Segment Chain(EngineVector<Point> vertices, uint8_t value = 0) {
  ErrorRecord error;
  return DensifySegment({value, std::move(vertices)}, error).value();
}

inline SegmentList DenseLines(ListSize size, EngineVector<Segment> chains = {}) {
  return {.attr = SegmentForm::kDense, .size = size, .segment = std::move(chains)};
}

}  // namespace kel::test
