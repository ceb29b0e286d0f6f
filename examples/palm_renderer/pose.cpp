#include "palm_renderer/pose.h"

namespace palm {
namespace {

/// Turns the pair of coordinates (a, b) from a towards b.
void Turn(double& a, double& b, double degrees) {
  const double cosine = std::cos(Radians(degrees));
  const double sine = std::sin(Radians(degrees));
  const double turned = cosine * a - sine * b;
  b = sine * a + cosine * b;
  a = turned;
}

Vector3 Rotated(Vector3 v, const Pose& pose) {
  Turn(v.z, v.x, pose.tiltY);
  Turn(v.x, v.y, pose.roll);
  Turn(v.y, v.z, pose.tiltX);
  return v;
}

}  // namespace

PalmPlane::PalmPlane(const Pose& pose)
    : centre_{pose.x, pose.y, pose.distance},
      across_(Rotated({1, 0, 0}, pose)),
      along_(Rotated({0, 1, 0}, pose)),
      normal_(Rotated({0, 0, 1}, pose)) {}

}  // namespace palm
