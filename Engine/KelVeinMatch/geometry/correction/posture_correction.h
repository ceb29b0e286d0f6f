// Shows the palm as it would look at the hand model's standard pose.
//
// Every output pixel stands for a fixed point of the model. That point is posed, projected through the lens
// and sampled in the frame, and its grey value is corrected for the fall-off of the light with distance.
//
// Both operations need a pose with a finite position, scale and angles, a sensor geometry, a palm surface,
// and an input with the crop box and output size of `PostureGridLayout`; they fail otherwise.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "geometry/correction/corrected_copy.h"
#include "geometry/correction/correction_input.h"

namespace kel {

/// Pixels beside the palm or outside the frame are 0 in all three images. The hand mask is not read.
std::optional<WorkingImages> CorrectByPostureModel(const CorrectionInput& input,
                                                   const CorrectionModels& models, ErrorRecord& error);

/// The posture model works at scale 1, so its copies differ in resolution by this factor instead.
inline constexpr int kPostureCopyFactor = 4;

/// The posture-model method of `MakeCorrectedImage`, which gives `copy` this size. A copy of the whole region
/// takes the scene around the palm for a plane.
Status PostureCorrectedCopy(const CorrectionInput& input, CopyKind kind, const CorrectionModels& models,
                            Size size, Image& copy, ErrorRecord& error);

}  // namespace kel
