// The renderer's sensor as a host sees it.
#pragma once

#include <algorithm>

#include "palm_renderer/renderer.h"
#include "zel_params.h"

namespace kel::test {

/// What a host sets `kZelParamCameraCalibration` to for images of this camera.
inline CameraCalibration RenderedCalibration(const palm::Camera& camera = palm::Shot{}.camera,
                                             const palm::Beams& beams = palm::MakeBeams()) {
  const auto cameraValues = camera.Calibration();
  const auto beamValues = palm::Calibration(beams);
  CameraCalibration calibration{.cameraCount = cameraValues.size(), .beamCount = beamValues.size()};
  std::ranges::copy(cameraValues, calibration.camera);
  std::ranges::copy(beamValues, calibration.beams);
  return calibration;
}

}  // namespace kel::test
