#pragma once

#include <cstdint>

#include "platform/companion.h"

namespace kel {

/// Counts from its construction, on the companion library's clock.
class Stopwatch {
 public:
  uint32_t Milliseconds() const { return LLC_DiffSecond(start_, Now()); }

 private:
  static uint64_t Now() {
    uint64_t now = 0;
    LLC_GetMilliSecond(&now, nullptr);
    return now;
  }

  uint64_t start_ = Now();
};

/// The time that the host allows a search, counted from construction.
class TimeLimit {
 public:
  /// 0 seconds or less is as good as no limit.
  explicit TimeLimit(int32_t seconds) : milliseconds_(seconds > 0 ? seconds * int64_t{1000} : INT32_MAX) {}

  uint32_t ElapsedMilliseconds() const { return watch_.Milliseconds(); }
  bool Exceeded() const { return watch_.Milliseconds() > milliseconds_; }

 private:
  Stopwatch watch_;
  int64_t milliseconds_;
};

}  // namespace kel
