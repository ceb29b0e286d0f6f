// Histograms of how the vein chains bend, which way they run and where they lie. Each value is a share of all
// that its histogram counted, from 0 to 255.
//
// Every function gives `kInvalidArgument` without any chain or for a size below 2 × 2. The angular ones then
// also write a fixed text to the standard streams.
#pragma once

#include "base/bytes.h"
#include "index/index_result.h"
#include "index/template_veins.h"

namespace kel {

/// The direction in which a stretch of 11 points bends, in 36 bins for each quadrant, clockwise from the top
/// left.
IndexResult<Bytes> CalcCurvatureIndex(const VeinChains& chains);

/// The direction of a stretch of 5 points, in six histograms of 36 bins. The first 18 bins of each belong to
/// a cell of 2 columns × 3 rows, taken column by column; the others to one of 3 × 2, taken row by row.
IndexResult<Bytes> CalcSegmentDirectionIndex(const VeinChains& chains);

/// The points on a grid of 7 × 7, row by row.
IndexResult<Bytes> CalcPositionIndex(const VeinChains& chains);

// The finer histograms of the coded index.

/// Curvature on 4 columns × 3 rows, row by row.
IndexResult<Bytes> CalcFineCurvatureIndex(const VeinChains& chains);

/// Directions on 3 × 4 and on 4 × 3.
IndexResult<Bytes> CalcFineSegmentDirectionIndex(const VeinChains& chains);

/// Positions on 9 × 9.
IndexResult<Bytes> CalcPositionHistogram9(const VeinChains& chains);

}  // namespace kel
