// The trace points that a search leaves with the companion library. Any thread may pass them.
#pragma once

#include <cstdint>

#include "module/host_link.h"
#include "platform/companion.h"

namespace kel {

inline void TracePoint(const HostLink& host, uint16_t function, uint16_t point) {
  constexpr uint32_t kLevel = 2;
  LLCTrace_Point(host.companionHandle, kLlcCategoryModule, kLevel, function, point);
}

/// With the bytes of `data`, which has no padding.
template <typename Data>
void TracePointData(const HostLink& host, uint16_t function, uint16_t point, const Data& data) {
  LLCTrace_PointData(host.companionHandle, kLlcCategoryModule, 0, function, point, &data, sizeof data);
}

}  // namespace kel
