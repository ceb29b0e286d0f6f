#include "module/engine_setup.h"

#include <span>

#include "engine/match_engine.h"
#include "module/camera_calibration.h"
#include "module/failure.h"
#include "module/sensor_shading.h"
#include "module/settings.h"

namespace kel {
namespace {

constexpr MemorySite kEngineSite{kInitModuleFunction, 4};
constexpr TraceLine kNoEngineLine = 8636;
constexpr TraceLine kEnrollCountsLine = 8690;

/// The engine object is the one thing that lives on the ordinary heap.
MatchEngine& CreateEngine(ModuleRecord& module) {
  try {
    module.engine = std::make_unique<MatchEngine>(module.host.companionHandle);
  } catch (const std::bad_alloc&) {
    ReportMemoryRefused(module.host.companionHandle, kEngineSite, sizeof(MatchEngine));
  }
  return RequireEngine(module, kNoEngineLine);
}

}  // namespace

void SetUpModule(ModuleRecord& module, const ModuleSettings& settings) {
  MatchEngine& engine = CreateEngine(module);
  module.layout = MeasureRecordLayout(module);
  SetUpEngine(module, engine);

  LoadModuleSettings(module, settings);
  SelectSensorShading(module);
  ApplyDetectorChecks(module);
}

void SetUpEngine(const ModuleRecord& module, MatchEngine& engine) {
  const auto capturesPerTemplate = static_cast<int>(module.enrolment.capturesPerTemplate);
  Require(module, engine.SetEnrollCounts(capturesPerTemplate, 1), kZelErrorProcessing, kEnrollCountsLine);
  engine.SetMatchMode(module.sensor.kind);
  engine.SetLowPositionSwitch(false);
  engine.SetEngineVersionNumber(kEngineVersionText);
}

void SelectTwoStageProbes(const ModuleRecord& module, MatchEngine& engine) {
  constexpr uint32_t kTwoStageLineMapMode = 1;
  engine.SetFlagPairB(kTwoStageLineMapMode, module.capture.verifyLineMapSetting);
}

void SelectSensorShading(ModuleRecord& module) {
  if (!module.engine) return;
  const auto shading = ChooseSensorShading(module.sensor);
  module.engine->SetShadingProfiles(shading ? &shading->columns : nullptr, shading ? &shading->rows : nullptr,
                                    0);
}

void ApplyDetectorChecks(ModuleRecord& module) {
  const uint32_t checks = module.capture.detectorChecks;
  static_cast<void>(RequireEngine(module).SetBlobChecks((checks & kZelDetectorCheckBlob) != 0,
                                                        (checks & kZelDetectorCheckRegion) != 0,
                                                        module.sensor.HasBeams()));
}

void ApplyCameraCalibration(ModuleRecord& module, TraceLine line) {
  const CameraCalibration turned =
      RotateCameraCalibration(module.sensor.calibration, module.sensor.orientation);
  const Status loaded = RequireEngine(module, line)
                            .SetSensorGeometry(std::span(turned.camera).first(turned.cameraCount),
                                               std::span(turned.beams).first(turned.beamCount));
  Require(module, loaded, kZelErrorProcessing, line);
}

}  // namespace kel
