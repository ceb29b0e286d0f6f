#include "geometry/detector/built_in_models.h"

namespace kel {

/// The files in models/, which the build embeds.
extern const ByteView kStandInModel0;
extern const ByteView kStandInModel1;

std::optional<ByteView> GetDetectorModel(uint32_t index) {
  if (index > 1) return std::nullopt;
  return index == 0 ? kStandInModel0 : kStandInModel1;
}

}  // namespace kel
