// Coarse pictures of a template, which an IC card compares in place of the template itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "base/outcome.h"
#include "imaging/segment_list.h"
#include "matching/match_result.h"

namespace kel {

/// One byte per cell of an 8 × 8 grid over an image, column by column.
using IndexDescriptor = std::array<uint8_t, kGridCells>;

/// The points per cell, scaled so that the fullest has 255.
IndexDescriptor MakeDensityDescriptor(const SegmentList& lines);

/// Per cell, 8 + 16 × the share that `rectangle` covers; 1 without a rectangle. An image with a side below 8
/// has none, and leaves code 2 in the record.
std::optional<IndexDescriptor> MakeCoverageDescriptor(Size image, const std::optional<BlockRect>& rectangle,
                                                      ErrorRecord& error);

/// Lines of the first image of a match, carried into the second.
std::optional<SegmentList> MapFirstVeinList(const MatchResult& match, const SegmentList& lines, int tolerance,
                                            ErrorRecord& error);

/// The density of a template's first vein page. Gives nothing for data that is no template, or that lacks a
/// vein page or a line page.
Outcome<IndexDescriptor> CreateIndexDescriptors(ByteView stream, ErrorRecord& error);

/// Both over the second image of a match.
struct MatchedDescriptors {
  IndexDescriptor density;
  IndexDescriptor coverage;
};

/// The same for the first template of a match, as it lies on the second, with the coverage of `rectangle`.
Outcome<MatchedDescriptors> CreateIndexDescriptors(ByteView stream, const MatchResult& match,
                                                   const std::optional<BlockRect>& rectangle,
                                                   ErrorRecord& error);

}  // namespace kel
