#pragma once

#include <istream>

#include "palm_renderer/image.h"

namespace demo {

inline constexpr int kFrameWidth = 640;
inline constexpr int kFrameHeight = 480;

/// Reads one frame from a binary 8-bit PGM file, stretching its grey scale to 255 if it ends lower. Throws
/// `std::runtime_error`, saying what is wrong, for anything but a whole image of the frame's size.
palm::Image ReadPgmFrame(std::istream& in);

}  // namespace demo
