// A simple shape through the points at which the beams hit the palm; millimetres in the camera frame.
#pragma once

#include <variant>

#include "base/error_record.h"
#include "base/outcome.h"
#include "base/small_matrix.h"
#include "geometry/beams/triangulation.h"
#include "geometry/camera/sensor_geometry.h"

namespace kel {

/// The plane normal·X = offset, with a unit normal that points away from the camera.
struct PlaneShape {
  Vec3 normal;
  double offset = 0;
};

struct SphereShape {
  Vec3 centre;
  double radius = 0;
  Vec3 surfacePoint;  ///< The point of the sphere in the middle of the palm.
};

/// An endless cylinder, as a circle in the first two coordinates of its axis frame.
struct CylinderShape {
  Vec2 centre;
  double radius = 0;
  Vec2 surfacePoint;    ///< The point of the circle in the middle of the palm.
  Matrix3 axisFrame{};  ///< Maps into the camera frame; its third column is the axis.
};

/// The palm's shape.
using PalmPlane = std::variant<PlaneShape, SphereShape, CylinderShape>;

enum class ShapeFit {
  kPlane = 0,  ///< Needs three measured beams; the others need all four.
  kSphere = 1,
  kCylinderByPoints = 2,   ///< The axis is chosen from the points.
  kCylinderByNormals = 3,  ///< The axis is chosen from the normals of the ellipse triangulation.
};

/// Fits a shape; nothing for too few points or degenerate ones.
Outcome<PalmPlane> FitPalmPlane(const BeamDistances& distances, ShapeFit fit, const SensorGeometry& geometry,
                                ErrorRecord& error);

}  // namespace kel
