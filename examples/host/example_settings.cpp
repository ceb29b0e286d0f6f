/*
 * Wraps the C functions for the settings block, so that callers get it by value and pass
 * thresholds as an array whose length the compiler checks.
 */
#include "host/example_settings.h"

namespace example {

ModuleSettings MakeExampleSettings() {
  ModuleSettings settings;
  ExampleSettings_Fill(&settings);
  return settings;
}

void SetThresholds(ModuleSettings& settings, const std::array<double, kZelFarLevelCount>& thresholds) {
  ExampleSettings_SetThresholds(&settings, thresholds.data());
}

}  // namespace example
