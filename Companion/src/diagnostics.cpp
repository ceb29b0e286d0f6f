// The error store and the trace points.
#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <new>

#include "zel_companion.h"

namespace {

// The newest entries of each handle, oldest first.
template <typename Entry, size_t kKept>
class Journal {
 public:
  void Add(uint64_t handle, const Entry& entry) {
    const std::lock_guard guard(mutex_);
    try {
      std::deque<Entry>& entries = entries_[handle];
      entries.push_back(entry);
      if (entries.size() > kKept) entries.pop_front();
    } catch (const std::bad_alloc&) {
      // Losing a diagnostic is better than failing the caller, who may be reporting this very exhaustion.
    }
  }

  bool Take(uint64_t handle, Entry& entry) {
    const std::lock_guard guard(mutex_);
    const auto found = entries_.find(handle);
    if (found == entries_.end() || found->second.empty()) return false;
    entry = found->second.front();
    found->second.pop_front();
    if (found->second.empty()) entries_.erase(found);
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<uint64_t, std::deque<Entry>> entries_;
};

struct Diagnostics {
  Journal<LLCErrorInfo, kLlcKeptErrors> errors;
  Journal<LLCTraceInfo, kLlcKeptTracePoints> points;
  std::atomic<bool> recording = false;
};

Diagnostics& TheDiagnostics() {
  static Diagnostics diagnostics;
  return diagnostics;
}

}  // namespace

void LLCError_SetErrorInfo(uint64_t handle, uint32_t level, uint32_t code, uint32_t category, uint32_t origin,
                           uint16_t function, uint16_t point, uint32_t value0, uint32_t value1,
                           uint32_t value2, uint32_t value3) {
  TheDiagnostics().errors.Add(
      handle, {level, code, category, origin, function, point, {value0, value1, value2, value3}});
}

void LLCError_SetErrorInfoExt(uint64_t handle, uint32_t level, uint32_t code, uint32_t category,
                              uint32_t origin, uint16_t function, uint16_t point, uint32_t value0,
                              uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                              uint32_t value5, uint32_t value6, uint32_t value7, uint32_t value8) {
  const LLCErrorInfo info{level,
                          code,
                          category,
                          origin,
                          function,
                          point,
                          {value0, value1, value2, value3, value4, value5, value6, value7, value8}};
  TheDiagnostics().errors.Add(handle, info);
}

int32_t LLCError_TakeErrorInfo(uint64_t handle, LLCErrorInfo* info) {
  return info != nullptr && TheDiagnostics().errors.Take(handle, *info);
}

void LLCTrace_Point(uint64_t handle, uint32_t category, uint32_t level, uint16_t function, uint16_t point) {
  LLCTrace_PointData(handle, category, level, function, point, nullptr, 0);
}

void LLCTrace_PointData(uint64_t handle, uint32_t category, uint32_t level, uint16_t function, uint16_t point,
                        const void* data, uint32_t size) {
  if (!TheDiagnostics().recording.load(std::memory_order_relaxed)) return;
  LLCTraceInfo info{category, level, function, point, data != nullptr ? size : 0, {}};
  std::copy_n(static_cast<const uint8_t*>(data), std::min<size_t>(info.size, sizeof info.data), info.data);
  TheDiagnostics().points.Add(handle, info);
}

void LLCTrace_SetRecording(int32_t on) { TheDiagnostics().recording = on != 0; }

int32_t LLCTrace_TakePoint(uint64_t handle, LLCTraceInfo* info) {
  return info != nullptr && TheDiagnostics().points.Take(handle, *info);
}
