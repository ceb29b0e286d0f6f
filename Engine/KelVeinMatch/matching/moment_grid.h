// Where a record's vein points lie and how they spread: overall, and around the positions of a grid.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "imaging/segment_list.h"
#include "matching/transform.h"

namespace kel {

/// The mean and covariance of a set of points in normalised coordinates; all zero for an empty set.
struct MomentSample {
  Vec2 mean;
  double m00 = 0;
  double m01 = 0;
  double m11 = 0;
};

/// The sample of all points, then one per grid position, row by row.
using MomentGrid = EngineVector<MomentSample>;

struct MomentGridSetting {
  double step = 0;            ///< Between neighbouring positions, in normalised units.
  int halfCount = 0;          ///< Positions on each side of the points' mean, on both axes.
  double radiusFactor = 1.2;  ///< The radius of a neighbourhood as a multiple of the overall spread.
};

/// Fails with code 2 for fewer than two lines or an empty image, and with 259 for a negative count.
std::optional<MomentGrid> BuildMomentGrid(const SegmentList& veinLines, const MomentGridSetting& setting,
                                          ErrorRecord& error);

}  // namespace kel
