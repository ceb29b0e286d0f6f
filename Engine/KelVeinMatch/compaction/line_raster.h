// Carries the vein lines of one image into the pixel grid of another.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "imaging/segment_list.h"
#include "matching/match_result.h"

namespace kel {

struct LineMapping {
  FixedTransform transform{};                      ///< Between the two images, each divided by `scale`.
  std::optional<DisplacementField> displacements;  ///< Added to the mapped points.
  int scale = 1;
};

/// The mapping from the first image of a match onto the second; empty when the transform has no inverse.
std::optional<LineMapping> MapFirstOntoSecond(const MatchResult& match, Size first, Size second);

/// The mapped lines as dense chains under `header`, whose size they stay within. A chain goes on while its
/// mapped points lie within `tolerance` (0 to 255, else code 2) of each other on both axes.
std::optional<SegmentList> RasterizeSegmentList(const SegmentList& source, SegmentList header,
                                                const LineMapping& mapping, int tolerance,
                                                ErrorRecord& error);

}  // namespace kel
