#include "geometry/pose/silhouette/narrow_structures.h"

#include <algorithm>
#include <span>

namespace kel {
namespace {

/// The rows and then the columns, between `padding` copies of the first and of the last pixel.
EngineVector<uint8_t> Serialise(ImageView image, int padding) {
  const auto pixels = image.Pixels();
  EngineVector<uint8_t> signal;
  signal.reserve(2 * (pixels.size() + padding));
  signal.insert(signal.end(), padding, pixels.front());
  signal.insert(signal.end(), pixels.begin(), pixels.end());
  for (int x = 0; x < image.Width(); ++x) {
    for (int y = 0; y < image.Height(); ++y) signal.push_back(image(x, y));
  }
  signal.insert(signal.end(), padding, pixels.back());
  return signal;
}

/// Replaces the signal by the extreme of each of its stretches of `length` samples.
template <typename Extreme>
void SlideExtreme(EngineVector<uint8_t>& signal, int length, Extreme extreme) {
  for (int covered = 1; covered < length; ++covered) {
    for (size_t i = 0; i + 1 < signal.size(); ++i) signal[i] = extreme(signal[i], signal[i + 1]);
    signal.pop_back();
  }
}

}  // namespace

Image FilterNarrowStructures(ImageView image, int length) {
  Image filtered(image.GetSize());
  if (image.Empty()) return filtered;

  // An opening: the erosion and the dilation each use up the padding of one end.
  auto signal = Serialise(image, length - 1);
  SlideExtreme(signal, length, std::ranges::min);
  SlideExtreme(signal, length, std::ranges::max);

  const ImageView byRows(signal.data(), image.GetSize());
  const ImageView byColumns(signal.data() + image.GetSize().Area(), {image.Height(), image.Width()});
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) filtered(x, y) = std::min(byRows(x, y), byColumns(y, x));
  }
  return filtered;
}

}  // namespace kel
