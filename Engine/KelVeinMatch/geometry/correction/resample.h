// The floating-point corrections of the crop box onto the output grid.
//
// Each fills `cells`, and fails for an output grid that the table cannot hold.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "geometry/correction/cell_position_table.h"
#include "geometry/correction/correction_input.h"

namespace kel {

/// The hand mask on the region's grid: empty with a sensor geometry, else mapped through the intrinsics,
/// else a copy.
Image BuildCorrectedMask(ImageView handMask, Size region, const CorrectionModels& models);

/// Cuts the crop box out and scales it.
std::optional<WorkingImages> ResampleRegion(const CorrectionInput& input, CellPositionTable& cells,
                                            ErrorRecord& error);

/// Corrects through the lens polynomials.
std::optional<WorkingImages> ResampleByIntrinsics(const CorrectionInput& input,
                                                  const CameraIntrinsics& intrinsics,
                                                  CellPositionTable& cells, ErrorRecord& error);

/// Corrects through a palm surface; fails when a pixel cannot be mapped.
std::optional<WorkingImages> ResampleSurfaceFloat(const CorrectionInput& input, const PalmSurface& surface,
                                                  CellPositionTable& cells, ErrorRecord& error);

}  // namespace kel
