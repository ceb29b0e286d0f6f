// The direction of a line in one byte: code c stands for the angle π c / 255, so codes run from 0 to 254.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "imaging/segment_list.h"
#include "matching/transform.h"

namespace kel {

inline constexpr uint8_t kUndefinedDirection = 255;

/// The direction of a line at one of its points; undefined within three points of either end.
uint8_t DirectionCodeAt(std::span<const Point> line, size_t index);

/// Carries a direction through the derivative of a pixel transform, at a point that the transform has mapped.
uint8_t TransformDirectionCode(uint8_t code, const MatchTransform& transform, PixelPosition mapped);

/// The angle, in code steps and at most `cap`, between a point's direction carried through the transform and
/// that of the nearest point of the other record; empty when either is undefined.
std::optional<int> CalcAngleDifference(uint8_t code, const MatchTransform& transform, PixelPosition mapped,
                                       uint8_t nearestCode, int cap);

}  // namespace kel
