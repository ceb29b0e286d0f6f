#pragma once

#include <cmath>
#include <numbers>

namespace palm {

/// A point of an image (pixels; whole numbers are pixel centres) or of the palm (millimetres from the palm
/// centre). In both, x grows to the right and y downwards, towards the wrist.
struct Point {
  double x = 0;
  double y = 0;
};

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(double factor, Point a) { return {factor * a.x, factor * a.y}; }
inline double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double Length(Point a) { return std::sqrt(Dot(a, a)); }

/// A point or direction of the camera frame, in millimetres: x right, y down, z away from the sensor.
struct Vector3 {
  double x = 0;
  double y = 0;
  double z = 0;
};

inline Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(double factor, Vector3 a) { return {factor * a.x, factor * a.y, factor * a.z}; }
inline double Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Length(Vector3 a) { return std::sqrt(Dot(a, a)); }

/// Degrees to radians.
constexpr double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

/// The unit vector `degrees` clockwise from straight up.
inline Point Heading(double degrees) { return {std::sin(Radians(degrees)), -std::cos(Radians(degrees))}; }

}  // namespace palm
