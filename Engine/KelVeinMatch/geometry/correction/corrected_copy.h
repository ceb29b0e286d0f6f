// A corrected copy of the capture for the host to look at.
#pragma once

#include "base/error_record.h"
#include "base/plane.h"
#include "geometry/correction/correction_input.h"

namespace kel {

/// Bit 0 chooses the whole corrected region over the crop box; bit 1 multiplies the size by the scale.
enum class CopyKind { kCrop = 0, kWhole = 1, kCropFullResolution = 2, kWholeFullResolution = 3 };

constexpr bool ShowsWholeRegion(CopyKind kind) {
  return kind == CopyKind::kWhole || kind == CopyKind::kWholeFullResolution;
}

/// Resamples the frame into `copy`, which keeps its memory when it has the right size and is unchanged after
/// a failure. A pose in a mode that uses it comes first, then the palm surface of a sensor geometry, then
/// the intrinsics, then the plain cut-out.
Status MakeCorrectedImage(const CorrectionInput& input, CopyKind kind, const CorrectionModels& models,
                          Image& copy, ErrorRecord& error);

}  // namespace kel
