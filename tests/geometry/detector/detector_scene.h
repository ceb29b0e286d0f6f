#pragma once

#include "geometry/detector/built_in_models.h"
#include "geometry/detector/model_detector.h"
#include "support/images.h"
#include "support/rendered.h"

namespace kel::test {

inline ByteView StoredModel(uint32_t index) { return GetDetectorModel(index).value(); }
inline DetectorModel LoadedModel(uint32_t index) { return LoadDetectorModel(StoredModel(index)).value(); }

/// A rendered hand with a mask like that of the palm stage: from the roots of the fingers to the wrist,
/// without the thumb.
struct DetectorScene {
  /// The mask stays `inset` millimetres inside the outline.
  explicit DetectorScene(const palm::Palm& hand, const palm::Shot& shot = {}, double inset = 0)
      : lit(palm::Render(hand, shot)) {
    const palm::ViewingRays rays(shot.camera);
    const palm::PalmPlane plane(shot.pose);
    mask = MakeMask({160, 120}, [&](int x, int y) {
      const palm::Point point =
          plane.ToPalm(plane.Hit({}, rays.At({4 * x + 1.5, 4 * y + 1.5}).value()).value());
      const bool inPalm = std::abs(point.x) < 51 - inset && point.y > -55 && point.y < 72;
      const bool inFingerGap = point.y < -40 && std::abs(point.x) < 35;
      return inPalm && (inFingerGap || hand.SignedDistance(point) < -inset);
    });
  }

  DetectorImages Images() const { return {ViewOf(lit), {}, mask}; }

  palm::Image lit;
  Image mask;
};

}  // namespace kel::test
