// What frame processing keeps from frame to frame, and what it leaves for vein extraction and the host.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/frame/capture_params.h"
#include "capture/frame/crop_box.h"
#include "capture/frame/foreground_map.h"
#include "capture/palm/palm_ellipse.h"
#include "geometry/beams/distance_result.h"
#include "geometry/correction/cell_position_table.h"
#include "geometry/correction/correction_input.h"
#include "geometry/pose/hand_pose.h"

namespace kel {

/// How far the stability test of a sequence has come.
enum class FrameState { kNoFrame = 0, kHistoryAdded = 1, kPreviousStored = 2 };

/// Made by `SetupCaptureContext`. It owns all that it holds; an image is empty until a frame has made it.
struct CaptureContext {
  Size frameSize;
  int scale = 1;  ///< Frame pixels per reduced pixel.

  // Set before a frame.
  std::optional<HandPoseResult> handPose;
  std::optional<DistanceResult> distance;  ///< Present with a sensor geometry.
  Image outsideMask;                       ///< Reduced; clear where an earlier attempt ruled the hand out.
  Image weightImage;                       ///< Reduced; an earlier attempt's weights for the palm's texture.

  // Carried from frame to frame.
  FrameHistory history;
  FrameState frameState = FrameState::kNoFrame;  ///< A placement or size verdict resets it.
  Image previousFrame;

  // Of the reduced size, for the last frame.
  Image reducedImage;
  Image reducedDifference;  ///< Lit less ambient; empty without an ambient image.
  Image binarisedImage;     ///< Only when the parameters ask for it.
  Image handMask;           ///< The foreground map, and then the palm once that is found.
  Image dilatedHandMask;
  PalmEllipse palmEllipse;

  // The corrected cut-out. After a rejected frame `crop` is the whole frame and the images are older.
  CropBox crop;
  WorkingImages working;
  EnginePtr<CellPositionTable> cells;

  Size ReducedSize() const { return {frameSize.width / scale, frameSize.height / scale}; }
};

/// How many of the smallest hands fit across or down a frame, rounded: 4 for 640 × 480.
int ComputeCaptureScale(Size frame, const CaptureParams& params);

/// A context for frames of one size. Code 2 for a frame below 2 × 2 or unusable intrinsics, 259 for a frame
/// smaller than a history block or than its scale.
std::optional<CaptureContext> SetupCaptureContext(Size frame, const CaptureParams& params,
                                                  ErrorRecord& error);

/// Whether the hand pose, and not the image, decides what is cut out.
bool IsPoseMode(const CaptureParams& params, const CaptureContext& context);
bool IsPostureModelMode(const CaptureParams& params, const CaptureContext& context);

/// Views for a correction of `frame` through the current crop box; valid until either record changes.
CorrectionInput MakeCorrectionInput(ImageView frame, const CaptureParams& params,
                                    const CaptureContext& context);
CorrectionModels MakeCorrectionModels(const CaptureParams& params, const CaptureContext& context);

/// Adds a frame of the empty scene to the history. Code 2 for a frame of another size.
Status AddFrameHistogram(ImageView frame, int exposureLevel, const CaptureParams& params,
                         CaptureContext& context, ErrorRecord& error);

/// Forgets the empty scene and starts the stability test afresh.
void ResetFrameHistory(CaptureContext& context);

/// Which pixels of a mask may still be hand.
enum class KeptPixels { kSet, kClear };

/// Narrows the outside mask, which starts all set, by a mask of the reduced size (else code 2).
Status RestrictOutsideMask(KeptPixels kept, ImageView mask, CaptureContext& context, ErrorRecord& error);

/// Drops the outside mask and the weight image.
void DropOutsideMasks(CaptureContext& context);

}  // namespace kel
