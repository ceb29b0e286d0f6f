// Box means that leave out the samples which do not count.
#pragma once

#include <optional>
#include <span>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

/// Stands in a sequence for a value that is not known.
inline constexpr int kMissing = -1;

/// The rounded mean of the entries of 0 or more within `radius` of each entry, `kMissing` where there are
/// none. Empty for a radius below 1 or above the length.
std::optional<EngineVector<int>> SmoothMasked1D(std::span<const int> values, int radius);

/// The mean of the pixels within `radius` that are set in `mask`, along the rows and then along the columns;
/// 0 where there are none. Code 2 unless the radius is 1 to 7 and exceeds neither side.
std::optional<Image> SmoothMasked2D(ImageView image, ImageView mask, int radius, ErrorRecord& error);

}  // namespace kel
