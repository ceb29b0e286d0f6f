#pragma once

#include <cstdint>
#include <span>

#include "platform/allocators.h"

namespace kel {

/// Owned bytes in engine memory, such as a serialised template.
using Bytes = EngineVector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using MutableByteView = std::span<uint8_t>;

/// Views of several buffers, valid as long as those are.
inline EngineVector<ByteView> ViewsOf(std::span<const Bytes> buffers) {
  return {buffers.begin(), buffers.end()};
}

}  // namespace kel
