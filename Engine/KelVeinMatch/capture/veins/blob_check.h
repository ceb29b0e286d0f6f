// Looks for tall line structures inside the part of the image that the model-driven detector has marked.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/veins/run_graph.h"

namespace kel {

/// Per grid column, the last row that belongs to the detected part; 0 or less for a column outside it.
using ColumnLimits = std::span<const int32_t>;

struct BlobFilterOptions {
  int minimumHeight = 4;  ///< In rows, of a structure that lies wholly within the limits; at least 1.
  int rowTolerance = 0;  ///< How far below its limit a cell still touches the part; within the grid's height.
};

enum class LimitShape {
  kOneSpan,       ///< Also when there was no chain to measure against the limits.
  kSeveralSpans,  ///< The positive limits are not side by side; nothing is marked.
  kNoLimit,       ///< No limit is positive; nothing is marked.
};

struct BlobMarks {
  LimitShape limits = LimitShape::kOneSpan;
  Image marks;  ///< A mask of the grid's size.
  int markedCount = 0;
};

/// Marks the cells within the limits of every structure that is tall enough or that crosses the limits. There
/// must be one limit per column of the grid.
std::optional<BlobMarks> FilterBlobChains(const RunGraph& graph, Size grid, ColumnLimits limits,
                                          const BlobFilterOptions& options, ErrorRecord& error);

/// The blob ratio when the detector gave no column limit.
inline constexpr double kNoLimitBlobRatio = -1.0;

/// The blob ratio: the marked cells of a line image on the detector's grid, inside its `box`, as a share of
/// the part's `area` in cells. It is 0 for a handful of cells, and when the detector's output cannot be used.
double CheckLowResBlobs(ImageView lineGrid, Box box, ColumnLimits limits, int area);

}  // namespace kel
