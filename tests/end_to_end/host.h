// A module as a host holds it, with everything that it sends back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/example_settings.h"
#include "support/memory_watch.h"
#include "zel_companion.h"
#include "zel_match.h"

namespace kel::test {

/// Fails the test when memory is left over once the module is freed, so make it before any record.
class Host {
 public:
  explicit Host(uint32_t sensorKind = kZelSensorPlain,
                const ModuleSettings& settings = example::MakeExampleSettings()) {
    EXPECT_EQ(ZelMatch_InitModule(&handle_, Context(), sensorKind, &settings, Context()), kZelOk);
    ZelMatch_SetCallBack(handle_, Receive);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host() {
    ZelMatch_FreeModule(handle_);
    TakeErrorDetails();
    EXPECT_TRUE(memory_.Balanced());
  }

  operator ZelModule() const { return handle_; }

  /// The user context, which is also the companion handle.
  uint64_t Context() const { return reinterpret_cast<uintptr_t>(this); }

  template <typename Block>
  uint32_t SetParameter(int32_t parameter, Block block) const {
    return ZelMatch_SetParams(handle_, parameter, &block, sizeof block);
  }

  template <typename Block>
  Block GetParameter(int32_t parameter) const {
    Block block{};
    const uint32_t size = sizeof block;
    EXPECT_EQ(ZelMatch_GetParams(handle_, parameter, &block, &size), kZelOk);
    return block;
  }

  /// What the error store has received since the last call.
  std::vector<LLCErrorInfo> TakeErrorDetails() const {
    std::vector<LLCErrorInfo> details;
    for (LLCErrorInfo info; LLCError_TakeErrorInfo(Context(), &info) != 0;) details.push_back(info);
    return details;
  }

  std::vector<std::string> traces;
  std::vector<CallbackEvent> events;
  std::vector<IdentifyProgress> progress;
  std::vector<ProcessLog> processLogs;
  std::vector<MatchLog> matchLogs;

 private:
  static uint32_t Receive(uint64_t context, int32_t kind, const void* data) {
    Host& host = *reinterpret_cast<Host*>(context);
    if (kind == kZelCallbackTrace) host.traces.emplace_back(static_cast<const char*>(data));
    if (kind == kZelCallbackEvent) host.events.push_back(*static_cast<const CallbackEvent*>(data));
    if (kind == kZelCallbackProgress) host.progress.push_back(*static_cast<const IdentifyProgress*>(data));
    if (kind == kZelCallbackLog) host.ReceiveLog(*static_cast<const LogBlock*>(data));
    return 0;
  }

  void ReceiveLog(const LogBlock& block) {
    if (block.size == sizeof(ProcessLog)) {
      processLogs.push_back(*static_cast<const ProcessLog*>(block.log));
    } else {
      ASSERT_EQ(block.size, sizeof(MatchLog));
      matchLogs.push_back(*static_cast<const MatchLog*>(block.log));
    }
  }

  MemoryWatch memory_;
  ZelModule handle_ = nullptr;
};

}  // namespace kel::test
