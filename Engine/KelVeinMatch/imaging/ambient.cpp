#include "imaging/ambient.h"

#include <algorithm>
#include <cassert>

namespace kel {

Image SubtractAmbient(ImageView lit, ImageView ambient) {
  if (ambient.Empty()) return Image(lit);
  assert(ambient.GetSize() == lit.GetSize());
  Image difference(lit.GetSize());
  std::ranges::transform(lit.Pixels(), ambient.Pixels(), difference.Pixels().begin(),
                         [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a - std::min(a, b)); });
  return difference;
}

}  // namespace kel
