/*
 * Leaves one solid region in the mask, dropping smaller components before filling holes, and
 * reports a failure of either step as kStepFailed.
 */
#include "capture/frame/hand_mask.h"

#include "imaging/labelling.h"

namespace kel {
namespace {

constexpr SourceFile kFile{33};

}  // namespace

Status CleanHandMask(MutableImageView mask, ErrorRecord& error) {
  if (mask.Empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  if (!KeepLargestComponent(mask, error) || !FillMaskHoles(mask, error)) {
    return Fail(kFile, ErrorCode::kStepFailed, error);
  }
  return kOk;
}

}  // namespace kel
