#pragma once

namespace kel {

/// How a pose estimate ends. Hosts may see the numbers from 4 up as the verdict of a capture.
enum class PoseVerdict {
  kAccepted = 0,
  kNoHand = 1,  ///< An unsuitable image size, no hand, an unusable outline, or no fit.
  kBeamNotMeasured = 2,
  kInclined = 3,  ///< Turned too far, or with the finger valleys out of place.
  kOffLeft = 4,   ///< The hand fills the strip along that side of the image.
  kOffRight = 5,
  kOffBothSides = 9,
  kNoThumbGap = 19,       ///< Although there are gaps between the fingers.
  kInclinedAndHigh = 20,  ///< Like `kInclined`, with all valleys and the thumb gap in the image's upper half.
};

/// The class value of a `HandPoseResult`.
enum class HandClass {
  kOrdinary = -1,
  kNoMainGap = 0,
  kLongCrease = 2,  ///< A small gap, and a long crease between bright skin: the thumb is closed.
  kCrease = 3,
};

}  // namespace kel
