#include "capture/veins/directional_top_hat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "capture/veins/plane_layout.h"
#include "imaging/grey_levels.h"

namespace kel {
namespace {

/// Moves column x of the map, or of its transpose, down by sign · (x >> shift), which turns the lines of one
/// slope into rows.
struct Shear {
  bool transposed;
  int sign;
  int shift;
};

/// About 15 degrees apart. The order counts, since a run may continue from one plane into the next.
constexpr std::array<Shear, 12> kShears = {{{false, 0, 0},
                                            {false, 1, 2},
                                            {false, 1, 1},
                                            {false, 1, 0},
                                            {true, 1, 1},
                                            {true, 1, 2},
                                            {true, 0, 0},
                                            {true, -1, 2},
                                            {true, -1, 1},
                                            {false, -1, 0},
                                            {false, -1, 1},
                                            {false, -1, 2}}};

/// Copies a map into sheared planes and sums filtered planes back onto its pixels. The map and the sums are
/// held twice, one above the other, so that wrapping around costs nothing.
class ShearedMap {
 public:
  explicit ShearedMap(ImageView map)
      : size_(map.GetSize()), samples_(2 * size_.Area()), sums_(2 * size_.Area()), offsets_(size_.width) {
    std::ranges::copy(map.Pixels(), std::ranges::copy(map.Pixels(), samples_.begin()).out);
  }

  void CopyTo(Shear shear, MutableByteView plane) {
    ForEachSample(shear, [to = plane.data(), from = samples_.data()](size_t inPlane, size_t inMap) {
      to[inPlane] = from[inMap];
    });
  }

  void Add(Shear shear, ByteView plane) {
    ForEachSample(shear, [to = sums_.data(), from = plane.data()](size_t inPlane, size_t inMap) {
      to[inMap] = static_cast<uint16_t>(to[inMap] + from[inPlane]);
    });
  }

  int Sum(int x, int y) const {
    const size_t index = static_cast<size_t>(y) * size_.width + x;
    return sums_[index] + sums_[index + size_.Area()];
  }

 private:
  /// Calls `visit(i, j)` for each sample, with i its index in the sheared plane and j that in the map.
  template <typename Visit>
  void ForEachSample(Shear shear, Visit visit) {
    const size_t area = size_.Area();
    if (shear.sign == 0) {
      for (size_t i = 0; i < area; ++i) visit(i, i);
      return;
    }
    const std::span<size_t> offsets = offsets_;
    for (int x = 0; x < size_.width; ++x) {
      const int drop = shear.sign * (x >> shear.shift) % size_.height;
      offsets[x] = static_cast<size_t>((size_.height - drop) % size_.height) * offsets.size() + x;
    }
    // Columns that drop alike come in runs of 2^shift, each of which is read from one place.
    switch (shear.shift) {
      case 1:
        return VisitRuns<2>(visit);
      case 2:
        return VisitRuns<4>(visit);
      default:
        return VisitRuns<1>(visit);
    }
  }

  template <size_t kRun, typename Visit>
  void VisitRuns(Visit visit) {
    const std::span<const size_t> offsets = offsets_;
    const size_t width = offsets.size();
    const size_t whole = width - width % kRun;
    for (size_t row = 0; row < size_.Area(); row += width) {
      size_t x = 0;
      for (; x < whole; x += kRun) {
        const size_t from = row + offsets[x];
        for (size_t i = 0; i < kRun; ++i) visit(row + x + i, from + i);
      }
      for (; x < width; ++x) visit(row + x, row + offsets[x]);
    }
  }

  Size size_;
  Bytes samples_;
  EngineVector<uint16_t> sums_;
  EngineVector<size_t> offsets_;
};

/// The smallest sample of a window that is above `floor`; the window must hold one.
uint8_t SmallestAbove(const uint8_t* window, uint8_t floor) {
  // Subtracting modulo 256 sends the samples up to `floor` to the top of the range, without a branch.
  const int first = floor + 1;
  uint8_t smallest = kMaxGrey;
  for (int i = 0; i < kTopHatWindow; ++i) {
    smallest = std::min(smallest, static_cast<uint8_t>(window[i] - first));
  }
  return static_cast<uint8_t>(smallest + first);
}

/// Filters a run that stays above the sample at `foot` for a whole window, and returns where it ends. The
/// outputs never fall, so the newest sample of a window, being above the last output, is always a candidate.
uint8_t* FollowWideRun(uint8_t* foot, const uint8_t* end) {
  uint8_t beforeLast = foot[0];
  uint8_t last = foot[1] = SmallestAbove(foot + 1, beforeLast);
  uint8_t* sample = foot + 2;
  for (; sample < end; ++sample) {
    if (sample[kTopHatWindow - 1] <= last) return std::fill_n(sample, kTopHatWindow - 1, last);
    *sample = SmallestAbove(sample, beforeLast);
    beforeLast = last;
    last = *sample;
  }
  return sample;
}

/// Filters the run that rises after `foot`, and returns where it ends.
uint8_t* FilterRun(uint8_t* foot, const uint8_t* end) {
  const uint8_t level = *foot;
  for (int length = 1; length < kTopHatWindow; ++length) {
    if (foot[length + 1] <= level) return std::fill_n(foot + 1, length, level);
  }
  return FollowWideRun(foot, end);
}

/// The first sample from `sample` on that the next one rises above, or the first that lies too close to
/// `end` to have a run after it. Nothing happens between rises, so they are looked for sixteen at a time.
uint8_t* FindRise(uint8_t* sample, const uint8_t* end) {
#if defined(__SSE2__)
  constexpr int kBlock = 16;
  for (; sample + kBlock < end; sample += kBlock) {
    const __m128i current = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sample + 1));
    // The saturated difference is 0 exactly where the next sample does not rise.
    const __m128i flat = _mm_cmpeq_epi8(_mm_subs_epu8(next, current), _mm_setzero_si128());
    const auto rises = static_cast<uint16_t>(~_mm_movemask_epi8(flat));
    if (rises != 0) return sample + std::countr_zero(rises);
  }
#endif
  while (sample + 1 < end && sample[1] <= sample[0]) ++sample;
  return sample;
}

}  // namespace

void RemoveNarrowRuns(MutableByteView padded) {
  const uint8_t* end = padded.data() + padded.size() - kTopHatWindow;
  for (uint8_t* sample = FindRise(padded.data(), end); sample + 1 < end;) {
    sample = FindRise(FilterRun(sample, end), end);
  }
}

Image DirectionalTopHat(ImageView map) {
  Image transposedMap({map.Height(), map.Width()});
  Transpose<uint8_t>(map, transposedMap);
  ShearedMap upright(map);
  ShearedMap transposed(transposedMap);
  const auto source = [&](Shear shear) -> ShearedMap& { return shear.transposed ? transposed : upright; };

  const size_t area = map.GetSize().Area();
  Bytes sequence(kShears.size() * area + kTopHatWindow);
  const auto plane = [&](size_t index) { return MutableByteView(sequence).subspan(index * area, area); };
  for (size_t i = 0; i < kShears.size(); ++i) source(kShears[i]).CopyTo(kShears[i], plane(i));
  // The last sample of the last plane counts as padding too.
  std::ranges::fill(MutableByteView(sequence).last(kTopHatWindow + 1), kMaxGrey);
  RemoveNarrowRuns(sequence);
  for (size_t i = 0; i < kShears.size(); ++i) source(kShears[i]).Add(kShears[i], plane(i));

  Image topHat(map.GetSize());
  for (int y = 0; y < map.Height(); ++y) {
    for (int x = 0; x < map.Width(); ++x) {
      const int removed = int{kShears.size()} * map(x, y) - upright.Sum(x, y) - transposed.Sum(y, x);
      topHat(x, y) = static_cast<uint8_t>(std::clamp<int>(removed, 0, kMaxGrey));
    }
  }
  return topHat;
}

}  // namespace kel
