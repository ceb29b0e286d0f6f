#pragma once

#include "base/plane.h"
#include "palm_renderer/renderer.h"

namespace kel::test {

/// A rendered image as the library's stages take it. The image must outlive the view.
inline ImageView ViewOf(const palm::Image& image) {
  return {image.pixels.data(), {image.width, image.height}};
}

}  // namespace kel::test
