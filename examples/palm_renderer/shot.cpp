/*
 * Builds shots that depend on nothing but the arguments. RandomShot draws the pose and hands it to
 * ShotAt, which draws the light from another stream, so a seed has the same light at any pose.
 */
#include "palm_renderer/shot.h"

#include "palm_renderer/random.h"

namespace palm {

Shot ShotAt(const Pose& pose, uint64_t seed, const Camera& camera) {
  constexpr double kGainSpread = 0.04;
  constexpr double kSlopeSpread = 0.015;
  Random random(seed, Random::Stream::kLighting);
  // Braced initialisers run from left to right, so reordering these draws would change the light
  // of a given seed.
  const Lighting lighting{.gain = random.Around(1, kGainSpread),
                          .slope = {random.Around(0, kSlopeSpread), random.Around(0, kSlopeSpread)}};
  return {.pose = pose, .lighting = lighting, .camera = camera, .noiseSeed = seed};
}

Shot RandomShot(uint64_t seed, const PoseSpread& spread, const Camera& camera) {
  Random random(seed, Random::Stream::kPose);
  const Pose pose{.x = random.Around(0, spread.shift),
                  .y = random.Around(0, spread.shift),
                  .distance = Pose{}.distance * random.Around(1, spread.distance),
                  .roll = random.Around(0, spread.roll),
                  .tiltX = random.Around(0, spread.tilt),
                  .tiltY = random.Around(0, spread.tilt)};
  return ShotAt(pose, seed, camera);
}

}  // namespace palm
