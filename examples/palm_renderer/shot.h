#pragma once

#include <cstdint>

#include "palm_renderer/camera.h"
#include "palm_renderer/pose.h"

namespace palm {

/// The light of one shot. The sensor's exposure control is taken to cancel the hand's distance.
struct Lighting {
  double gain = 1;               ///< Scales the sensor's own light.
  Point slope;                   ///< Its relative change per 100 pixels to the right and downwards.
  double ambientBackground = 0;  ///< Grey levels that room light adds around the hand.
  double ambientOnHand = 0;      ///< Grey levels that room light adds on the hand.
  double noise = 1.2;            ///< Deviation of the pixel noise on the hand, in grey levels.
};

/// Everything that changes from one presentation of a hand to the next. Equal shots give equal images, so a
/// hand held still is one image used twice, or the same shot with another `noiseSeed`.
struct Shot {
  Pose pose;
  Lighting lighting;
  Camera camera;
  uint64_t noiseSeed = 0;
};

/// How far `RandomShot` strays from the default pose. The defaults are those of a careful user.
struct PoseSpread {
  double shift = 6.5;      ///< Millimetres in x and in y (about 20 pixels).
  double distance = 0.06;  ///< Share of the distance.
  double roll = 10;        ///< Degrees.
  double tilt = 0;         ///< Degrees about x and about y.
};

/// A shot at the given pose, with lighting and noise of its own.
Shot ShotAt(const Pose& pose, uint64_t seed, const Camera& camera = {});

/// A shot with pose, lighting and noise of its own.
Shot RandomShot(uint64_t seed, const PoseSpread& spread = {}, const Camera& camera = {});

}  // namespace palm
