// Images whose size comes from a stored template.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/segment_list.h"

namespace kel {

/// Points reach no further than 255, but a stored size may claim 65535. Images are made up to this side.
inline constexpr int kMaxTemplateImageSide = 512;

constexpr bool IsPlausibleImageSize(Size size) {
  return size.width <= kMaxTemplateImageSide && size.height <= kMaxTemplateImageSide;
}

/// `FillContours` for a list from a template; code 259 for an implausible size.
std::optional<Image> FillStoredOutline(const SegmentList& outline, ErrorRecord& error);

}  // namespace kel
