/*
 * Carries events, trace texts and logs to the callbacks that the host registered, and does nothing
 * where a callback is null. The trace methods all end in TraceToHost, which formats into a buffer
 * on the stack and passes it to Send. The host must therefore copy a text that it wants to keep
 * after its callback returns.
 */
#include "module/host_link.h"

#include <array>
#include <cstdarg>
#include <cstdio>

namespace kel {
namespace {

/// The longest text of an image check, with room for what is put around it.
constexpr size_t kTraceCapacity = 1280;
constexpr int kCaughtCodeLine = 3741;

}  // namespace

void HostLink::Send(int32_t kind, const void* data) const {
  if (callback != nullptr) callback(userContext, kind, data);
}

void HostLink::SendEvent(uint32_t event, int32_t value) const {
  const CallbackEvent data{event, value, {}};
  Send(kZelCallbackEvent, &data);
}

uint32_t HostLink::PollAbort() const {
  return abortCallback != nullptr ? abortCallback(userContext, 0) : uint32_t{kZelAbortContinue};
}

void HostLink::TraceToHost(const char* format, ...) const {
  if (traceEnabled == 0 || callback == nullptr) return;
  std::array<char, kTraceCapacity> text{};
  va_list arguments;
  va_start(arguments, format);
  // Cuts a longer text to 1279 characters and a terminator, so the host gets a terminated string.
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  Send(kZelCallbackTrace, text.data());
}

void HostLink::TraceLineNumber(TraceLine line) const { TraceToHost("L:%05d\n", line.Number()); }

void HostLink::TraceCaughtCode(TraceLine line, uint32_t code) const {
  if (code == 0) return;
  // The code is printed as a signed number: 0xFFFFFFFF appears as -1.
  TraceToHost("L:%05d , F:%05d(%d): (%d)\n", kCaughtCodeLine, kTraceFileNumber, line.Number(),
              static_cast<int32_t>(code));
}

}  // namespace kel
