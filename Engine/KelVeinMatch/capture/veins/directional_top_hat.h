// A top-hat filter over twelve orientations: it keeps bright structures that are narrow in most directions.
#pragma once

#include "base/bytes.h"
#include "base/plane.h"

namespace kel {

/// A bright run shorter than this many samples is narrow.
inline constexpr int kTopHatWindow = 5;

/// Flattens the narrow bright runs of a sequence in place. The last `kTopHatWindow` samples are padding that
/// the caller has set to 255; they may be overwritten.
///
/// This is close to an opening with a window of `kTopHatWindow`, but on a wide run it can rise above the
/// input. Enrolled templates depend on the difference.
void RemoveNarrowRuns(MutableByteView padded);

/// The sum over twelve orientations of what `RemoveNarrowRuns` takes from the map, clamped to 0..255. The map
/// wraps around at its borders and must not be empty.
Image DirectionalTopHat(ImageView map);

}  // namespace kel
