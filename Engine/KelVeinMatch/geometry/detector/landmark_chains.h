// The fine half of the landmark search: picks, around a placed shape, one cell for each part so that they
// agree with one another.
#pragma once

#include "geometry/detector/candidate_cells.h"
#include "geometry/detector/detector_model.h"

namespace kel {

struct LandmarkChain {
  FoundParts landmarks;
  double score = 0;  ///< Above 0 when anything was found.
};

/// 1 for a distance in cells that suits the spacing, and falling like a Gaussian beyond.
double RateSpacing(FingerSpacing spacing, double distance);

/// Grows chains outwards from the best candidates for the middle finger gap, and returns the best. Without
/// that gap there is none.
LandmarkChain FindBestChain(int shape, ThumbSide side, const PartPositions& placed,
                            const CandidateCells& cells, const DetectorModel& model);

}  // namespace kel
