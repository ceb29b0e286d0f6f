// Connected regions: ranking them by area, keeping the largest, filling holes.
//
// One raster pass hands out at most 4094 provisional labels. Regions that start after those share an overflow
// label, which only noise reaches; each operation says what becomes of it. An empty image is code 2.
#pragma once

#include <array>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/threshold.h"

namespace kel {

/// The values of a label image, the background included.
inline constexpr int kLabelValues = 256;

struct LabelledRegions {
  /// 0 where the test failed, else the region's place by falling area; on equal areas the region that starts
  /// first in raster order comes first. Place 255 also covers all later places and the overflow label.
  Image labels;
  /// Pixels by label, the background at index 0. Entry 255 is the area of the 255th region alone.
  std::array<int, kLabelValues> areas{};
  /// Labels in use, the background included.
  int count = 1;
};

/// Labels the 8-connected regions of the pixels that pass `test`.
std::optional<LabelledRegions> LabelConnectedRegions(ImageView image, LevelTest test, ErrorRecord& error);

/// Clears all but the largest 8-connected region (and the overflow label) and returns that region's area.
std::optional<int> KeepLargestComponent(MutableImageView mask, ErrorRecord& error);

/// Sets the background that is not 4-connected to the image border. The overflow label stays background.
Status FillMaskHoles(MutableImageView mask, ErrorRecord& error);

}  // namespace kel
