// Giving a module its engine, and telling the engine what the module's configuration means for it.
#pragma once

#include <source_location>

#include "module/module_record.h"

namespace kel {

/// The number of `ZelMatch_InitModule` in error details.
inline constexpr uint16_t kInitModuleFunction = 50;

/// Completes a new record: builds the engine, measures the record layouts and loads the settings. Refuses
/// with `kZelErrorNoModule` when there is no memory for the engine, else with `kZelErrorProcessing`.
void SetUpModule(ModuleRecord& module, const ModuleSettings& settings);

/// The first settings of every engine, the module's own and each worker's. Refuses with
/// `kZelErrorProcessing`.
void SetUpEngine(const ModuleRecord& module, MatchEngine& engine);

/// Has an engine extract probes for the two-stage matcher, as index mode needs them.
void SelectTwoStageProbes(const ModuleRecord& module, MatchEngine& engine);

/// Hands the engine the shading profiles of the sensor; nothing without an engine.
void SelectSensorShading(ModuleRecord& module);

/// Hands the engine the switches of the detector's checks, and the model for the sensor. A refusal is
/// reported by the engine and otherwise ignored.
void ApplyDetectorChecks(ModuleRecord& module);

/// Hands the engine the camera calibration, turned to the sensor's orientation. Refuses with
/// `kZelErrorProcessing` when the engine cannot load it.
void ApplyCameraCalibration(ModuleRecord& module, TraceLine line = std::source_location::current());

}  // namespace kel
