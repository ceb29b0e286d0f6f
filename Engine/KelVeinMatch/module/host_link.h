// The way back to the host: its callbacks, its trace and its handle for the companion library.
#pragma once

#include <cstdint>
#include <source_location>

#include "zel_callbacks.h"

namespace kel {

/// The line number that a trace text or an error detail carries: a fixed number that hosts know as a trace
/// point, or else the line of the caller.
class TraceLine {
 public:
  constexpr TraceLine(int number) : number_(number) {}
  constexpr TraceLine(std::source_location where) : number_(static_cast<int>(where.line())) {}

  constexpr int Number() const { return number_; }
  constexpr uint16_t Point() const { return static_cast<uint16_t>(number_); }

 private:
  int number_;
};

/// The file number in the trace texts of the exported functions.
inline constexpr int kTraceFileNumber = 1;

/// Does not change during a call, so the identification workers may use it too.
struct HostLink {
  uint64_t companionHandle = 0;
  uint64_t userContext = 0;
  ZelCallback callback = nullptr;
  ZelAbortCallback abortCallback = nullptr;
  uint32_t traceEnabled = 0;

  /// Hands `data` to the callback, if there is one. `kind` is a `kZelCallback` constant.
  void Send(int32_t kind, const void* data) const;

  /// `event` is a `kZelEvent` constant.
  void SendEvent(uint32_t event, int32_t value) const;

  /// Hands over a `ProcessLog` or a `MatchLog`.
  template <typename Log>
  void SendLog(const Log& log) const {
    const LogBlock block{&log, sizeof log};
    Send(kZelCallbackLog, &block);
  }

  /// The abort callback's answer; `kZelAbortContinue` without one.
  uint32_t PollAbort() const;

  /// Formats a trace text like `printf` and sends it, while the trace is on.
  [[gnu::format(printf, 2, 3)]] void TraceToHost(const char* format, ...) const;

  /// Traces "L:%05d\n".
  void TraceLineNumber(TraceLine line = std::source_location::current()) const;

  /// Traces that the handler at `line` caught a failure; nothing for code 0.
  void TraceCaughtCode(TraceLine line, uint32_t code) const;
};

}  // namespace kel
