// The palm renderer in the place of a sensor.
#pragma once

#include <cstdint>

#include "host/records.h"
#include "palm_renderer/renderer.h"

namespace demo {

/// The first kind of sensor that has light beams.
inline constexpr uint32_t kBeamSensor = kZelSensorBeams;

/// Tells a module of that kind about the lens and the beams, without which it refuses every capture that
/// has a distance plane, as those of `CaptureWithBeams` do.
void CalibrateBeamSensor(ZelModule module);

/// The hand at a distance in millimetres, in a pose that varies with the seed, and the spots of the beams on
/// it.
example::Capture CaptureWithBeams(const palm::Palm& hand, double distance, uint64_t seed);

/// Enrols the hand on the beam sensor, and returns its templates.
example::Record EnrolWithBeams(ZelModule module, const palm::Palm& hand, uint64_t seed);

/// The probe of a capture that must be accepted.
example::Record MakeProbe(ZelModule module, const example::Capture& capture);

}  // namespace demo
