// Rendered hands as capture records, and a status in a form that tests can compare.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/records.h"
#include "palm_renderer/renderer.h"

namespace kel::test {

inline example::Capture CaptureOf(const palm::Image& image) {
  return example::Capture(example::Planes{.palm = image.pixels});
}

/// The hand in the fresh pose that `seed` stands for.
inline example::Capture CaptureOf(const palm::Palm& hand, uint64_t seed) {
  return CaptureOf(palm::Render(hand, palm::RandomShot(seed)));
}

/// The same for `count` seeds from `firstSeed` on.
inline std::vector<example::Capture> CapturesOf(const palm::Palm& hand, uint64_t firstSeed, int count) {
  std::vector<example::Capture> captures;
  captures.reserve(count);
  for (int i = 0; i < count; ++i) captures.push_back(CaptureOf(hand, firstSeed + i));
  return captures;
}

/// Type, guidance and action.
using StatusWords = std::array<uint32_t, 3>;

inline StatusWords StatusOf(const example::Record& record) {
  const ZelRecordStatus status = record.Status();
  return {status.type, status.guidance, status.action};
}

}  // namespace kel::test
