#pragma once

#include <array>

#include "palm_renderer/vectors.h"

namespace palm {

/// One of the light beams with which a sensor measures the palm's distance.
struct Beam {
  Vector3 origin;
  Vector3 direction{0, 0, 1};  ///< Of unit length.
  double diameter = 4;         ///< Millimetres, the same all along the beam.
  double brightness = 220;     ///< Grey level of its spot; 0 switches the beam off.
};

/// A sensor's four beams.
using Beams = std::array<Beam, 4>;

/// Beams from (±15, ±15, 0) mm in the order top left, top right, bottom left, bottom right, each leaning
/// `divergence` degrees away from the optical axis.
Beams MakeBeams(double divergence = 0);

/// The beam half of the calibration that a host hands to the library.
std::array<double, 25> Calibration(const Beams& beams);

}  // namespace palm
