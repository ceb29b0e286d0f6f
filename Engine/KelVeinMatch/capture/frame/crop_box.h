// Chooses the part of a frame that is cut out, and the size of the working image that it becomes.
#pragma once

#include <optional>

#include "base/plane.h"
#include "capture/frame/capture_params.h"
#include "geometry/beams/palm_surface.h"

namespace kel {

struct CropBox {
  Size region;  ///< The corrected frame, in reduced pixels.
  Box box;      ///< On the region's grid. It may reach beyond it when it comes from the palm surface.
  Size output;  ///< The working image, in frame pixels. All of it is valid.

  friend constexpr bool operator==(const CropBox&, const CropBox&) = default;
};

/// The whole corrected frame, which the intrinsics may make larger or smaller than the reduced one.
CropBox WholeFrameCropBox(Size reduced, int scale, const CaptureParams& params);

/// The fixed box of the posture model for a hand side; any side but 0 counts as 1.
CropBox PostureCropBox(int side);

/// A margin around the bounding box of the palm, clipped to the region. Empty when the palm is too small.
std::optional<CropBox> CropBoxFromMask(const Box& palm, Size region, int scale, const CaptureParams& params);

/// The same, unclipped, around bounds on the palm surface, which are in frame pixels.
std::optional<CropBox> CropBoxFromSurface(const SurfaceBounds& palm, Size region, int scale,
                                          const CaptureParams& params);

}  // namespace kel
