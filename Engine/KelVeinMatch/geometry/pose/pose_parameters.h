// The seven numbers that pose a model.
#pragma once

#include <array>

#include "base/small_matrix.h"

namespace kel {

/// Indexes `PoseParameters`. Angles are in radians, translations in the units of the model.
enum PoseParameter : int { kAngleX, kAngleY, kAngleZ, kModelScale, kShiftX, kShiftY, kShiftZ };

inline constexpr int kAngleCount = 3;
inline constexpr int kPoseParameterCount = 7;

/// A model point P is posed as X = s·R·(P − c) + c + t, about a centre c.
using PoseParameters = std::array<double, kPoseParameterCount>;

inline constexpr PoseParameters kIdentityPose{0, 0, 0, 1, 0, 0, 0};

constexpr Vec3 AnglesOf(const PoseParameters& p) { return {p[kAngleX], p[kAngleY], p[kAngleZ]}; }
constexpr Vec3 TranslationOf(const PoseParameters& p) { return {p[kShiftX], p[kShiftY], p[kShiftZ]}; }

}  // namespace kel
