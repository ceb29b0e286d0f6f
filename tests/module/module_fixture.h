#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "module/engine_setup.h"
#include "module/failure.h"
#include "support/memory_watch.h"
#include "zel_companion.h"

namespace kel::test {

/// A module of sensor kind 2 with zeroed settings, which must leave no memory behind.
class ModuleFixture : public testing::Test {
 protected:
  static constexpr uint64_t kCompanionHandle = 5;

  ModuleFixture() { SetUpModule(module, ModuleSettings{}); }
  ~ModuleFixture() override {
    owner_.reset();
    for (LLCErrorInfo info; LLCError_TakeErrorInfo(kCompanionHandle, &info) != 0;) {
    }
    EXPECT_TRUE(memory_.Balanced());
  }

  /// The code with which `action` fails, or 0.
  template <typename Action>
  uint32_t CodeOf(Action action) {
    return CatchFailure(module, [&] { action(); });
  }

 private:
  MemoryWatch memory_;
  ModulePtr<ModuleRecord> owner_ = MakeModulePtr<ModuleRecord>(kCompanionHandle, 2, 0);

 protected:
  ModuleRecord& module = *owner_;
};

}  // namespace kel::test
