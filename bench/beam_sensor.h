// A rendered beam sensor with a wide-angle lens, as a host drives it.
#pragma once

#include <cstdint>

#include "demo/rendered_sensor.h"
#include "host/session.h"

namespace kel::bench {

/// A calibrated module.
class BeamSession : public example::Session {
 public:
  explicit BeamSession(const ModuleSettings& settings = example::MakeExampleSettings())
      : Session(demo::kBeamSensor, settings) {
    demo::CalibrateBeamSensor(*this);
  }
};

/// The hand and the spots on it, in the fresh pose that `seed` stands for.
inline example::Capture BeamCaptureOf(const palm::Palm& hand, uint64_t seed) {
  const palm::Shot shot = palm::RandomShot(seed, {}, palm::kWideAngleCamera);
  const palm::Image lit = palm::Render(hand, shot);
  const palm::Image spots = palm::RenderDistanceImage(hand, shot);
  return example::Capture(example::Planes{.palm = lit.pixels, .distance = spots.pixels});
}

}  // namespace kel::bench
