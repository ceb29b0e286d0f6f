// Which of a capture's lines the reference explains, once both lie in the same frame.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/segment_list.h"
#include "matching/match_record.h"

namespace kel {

/// A variant before its lines are simplified.
struct LineDifference {
  SegmentList added;               ///< The dense lines that no retained reference line explains.
  EngineVector<uint16_t> deleted;  ///< Counted among the reference's runs outside the mask, ascending.
};

/// A point is explained by the nearest reference point within `level` pixels, unless too little of that
/// point's line is seen again. Nothing inside `mask` (empty: none) is kept. The record must have been built
/// without a mask.
std::optional<LineDifference> CodeDiffLines(const SegmentList& lines, const MatchRecord& reference,
                                            ImageView mask, int level, ErrorRecord& error);

}  // namespace kel
