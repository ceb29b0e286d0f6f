/*
 * Fills the contours of a stored outline into an image once its claimed size has passed the
 * 512-pixel limit.
 */
#include "template/outline_image.h"

#include "imaging/contours.h"

namespace kel {
namespace {

constexpr SourceFile kFile{37};

}  // namespace

std::optional<Image> FillStoredOutline(const SegmentList& outline, ErrorRecord& error) {
  if (!IsPlausibleImageSize(outline.size)) return Fail(kFile, ErrorCode::kNotPossible, error);
  return FillContours(outline, error);
}

}  // namespace kel
