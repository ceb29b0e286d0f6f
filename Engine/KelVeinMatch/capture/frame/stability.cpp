#include "capture/frame/stability.h"

#include <algorithm>
#include <cstdint>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr size_t kPiecePixels = UINT32_MAX / Square(UINT8_MAX);

}  // namespace

bool HandMoved(ImageView frame, ImageView previous, ImageView handMask, int scale, int threshold) {
  int64_t sum = 0;
  int64_t count = 0;
  for (int y = 0; y < handMask.Height(); ++y) {
    const auto mask = handMask.Row(y);
    // Runs of hand pixels give long inner loops.
    for (auto end = mask.begin(); end != mask.end();) {
      const auto begin = std::find_if(end, mask.end(), [](uint8_t pixel) { return pixel != 0; });
      end = std::find(begin, mask.end(), 0);
      const auto left = (begin - mask.begin()) * scale;
      const auto width = (end - begin) * scale;
      for (int row = y * scale; row < (y + 1) * scale; ++row) {
        const auto now = frame.Row(row).subspan(left, width);
        const auto before = previous.Row(row).subspan(left, width);
        // In pieces whose sums of squares fit 32 bits, which the compiler adds many pixels at a time.
        for (size_t first = 0; first < now.size(); first += kPiecePixels) {
          uint32_t piece = 0;
          for (size_t x = first; x < std::min(now.size(), first + kPiecePixels); ++x) {
            piece += static_cast<uint32_t>(Square(now[x] - before[x]));
          }
          sum += piece;
        }
        count += width;
      }
    }
  }
  const int64_t mean = count > 0 ? sum / count : 0;
  return mean >= Square<int64_t>(threshold);
}

}  // namespace kel
