/*
 * Stands in for a beam sensor by drawing captures, and takes them through enrolment and probe
 * making. A module is calibrated first, because the enrolment here and any probe of such a capture
 * send it a distance plane. `CaptureWithBeams` supplies the captures, and failures leave as
 * exceptions from `Check` or `Expect`.
 */
#include "demo/rendered_sensor.h"

#include <algorithm>

#include "demo/report.h"
#include "host/enrolment.h"
#include "host/probe.h"

namespace demo {

void CalibrateBeamSensor(ZelModule module) {
  const auto camera = palm::kWideAngleCamera.Calibration();
  const auto beams = palm::Calibration(palm::MakeBeams());
  CameraCalibration calibration{};
  calibration.cameraCount = static_cast<int32_t>(camera.size());
  calibration.beamCount = static_cast<int32_t>(beams.size());
  std::ranges::copy(camera, calibration.camera);
  std::ranges::copy(beams, calibration.beams);
  example::Check(ZelMatch_SetParams(module, kZelParamCameraCalibration, &calibration, sizeof calibration),
                 "kZelParamCameraCalibration");
}

example::Capture CaptureWithBeams(const palm::Palm& hand, double distance, uint64_t seed) {
  palm::Shot shot = palm::RandomShot(seed, {.shift = 3}, palm::kWideAngleCamera);
  shot.pose.distance = distance;
  const palm::Image lit = palm::Render(hand, shot);
  // Both images come from the same shot, so the spots fall on the hand in the very pose that the
  // palm image shows.
  const palm::Image spots = palm::RenderDistanceImage(hand, shot);
  return example::Capture(example::Planes{.palm = lit.pixels, .distance = spots.pixels});
}

example::Record EnrolWithBeams(ZelModule module, const palm::Palm& hand, uint64_t seed) {
  constexpr double kDistance = 58;
  constexpr int kAttempts = 8;
  example::Enrolment enrolment(module);
  for (int attempt = 0; attempt < kAttempts && !enrolment.Finished() && !enrolment.Hopeless(); ++attempt) {
    // Each seed has its own eight shots: seed 3 draws from 24 to 31, and seed 4 starts at 32.
    enrolment.Present(CaptureWithBeams(hand, kDistance, seed * kAttempts + attempt));
  }
  // The loop also ends when the attempts run out or the record is full, and templates are made of
  // a finished enrolment only.
  Expect(enrolment.Finished(), "the palm to enrol");
  return enrolment.MakeTemplates().templates;
}

example::Record MakeProbe(ZelModule module, const example::Capture& capture) {
  example::Record probe = example::ProcessProbe(module, capture);
  Expect(probe.Accepted(), std::string("a probe, but got: ") + DescribeStatus(probe.Status()));
  return probe;
}

}  // namespace demo
