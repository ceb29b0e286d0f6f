// The palm's outline shows in the texture map as ridges. Edge points are the pixels on those ridges.
#pragma once

#include <span>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/palm/hand_texture.h"
#include "capture/palm/palm_ellipse.h"
#include "imaging/histogram.h"
#include "platform/allocators.h"

namespace kel {

/// The outline is sought between these elliptic radii.
inline constexpr double kInnerRadius = 0.6;
inline constexpr double kOuterRadius = 1.2;

/// `PalmEdgePoint::radius` on the ellipse.
inline constexpr int kRadiusScale = 256;

/// Angle bins in a full turn.
inline constexpr int kAngleBins = 256;

/// The bin nearest to the direction of (dx, dy), counted from +x toward +y.
int CalcAngleBin(double dx, double dy);

enum class EdgeState : uint8_t {
  kLive,
  kDropped,  ///< Not on a ridge, or on a short or weak one.
  kInside,   ///< Within the palm: a crease or a vein.
  kOutside,
};

struct PalmEdgePoint {
  PixelPosition position;
  EdgeState state = EdgeState::kDropped;
  int direction = 0;      ///< Of its ridge, 0 to 3, in steps of 45° from +x toward +y.
  int value = 0;          ///< The mean texture along its ridge.
  int imageAngle = 0;     ///< The bin of its direction from the ellipse centre.
  int radius = 0;         ///< Elliptic, times `kRadiusScale`.
  int ellipticAngle = 0;  ///< The bin of its direction in ellipse coordinates.
};

/// Rates the most textured fifth of the hand, strongest first; empty when no pixel stands out from the rest.
/// `cumulative` counts the hand's pixels by texture.
EngineVector<PalmEdgePoint> SelectPalmEdgePoints(const HandTexture& hand, const Histogram& cumulative,
                                                 const PalmEllipse& ellipse, ErrorRecord& error);

/// Marks as inside the live points that lie much nearer the centre than those within 45° of them.
void RejectRadialOutliers(std::span<PalmEdgePoint> points);

}  // namespace kel
