// The coarse half of the landmark search: lays one of the model's shapes over the hand.
#pragma once

#include <optional>

#include "geometry/detector/candidate_cells.h"
#include "geometry/detector/detector_model.h"

namespace kel {

/// Where the shapes are laid and searched, from the bands along the four edges of the hand box.
struct SearchArea {
  GridWindow handBox;
  GridWindow frame;  ///< The bands' outer limits: a shape starts out fitted into these.
  GridWindow reach;  ///< All that the bands enclose: the groups of parts are searched within this.
};

SearchArea MakeSearchArea(const GridWindow& handBox, const DetectorModel& model);

/// Scales a shape into the frame, slides its two sides and its finger line to where their kernels respond,
/// and then fits the whole between the two outermost finger gaps. Positions may lie outside the grid.
/// Nothing for a shape without width or height, or a frame more than 64 cells wide.
std::optional<PartPositions> PlaceShape(int shape, ThumbSide side, const SearchArea& area,
                                        const CandidateCells& cells, const DetectorModel& model);

}  // namespace kel
