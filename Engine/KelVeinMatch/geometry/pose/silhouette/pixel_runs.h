// A two-valued image as its horizontal runs.
#pragma once

#include <cstdint>
#include <span>

#include "base/plane.h"
#include "base/small_matrix.h"

namespace kel {

/// A stretch of one row; both columns belong to it.
struct PixelRun {
  int first = 0;
  int last = 0;
  int row = 0;

  constexpr int Length() const { return last - first + 1; }
  constexpr Vec2 Centre() const { return {(first + last) / 2.0, static_cast<double>(row)}; }
  /// Whether the two share a column.
  constexpr bool Touches(const PixelRun& other) const { return first <= other.last && other.first <= last; }
  friend constexpr bool operator==(const PixelRun&, const PixelRun&) = default;
};

/// The maximal runs of one value, row by row and from left to right.
class RunList {
 public:
  RunList(ImageView image, uint8_t value);

  std::span<const PixelRun> All() const { return runs_; }
  std::span<const PixelRun> Row(int y) const { return All().first(RowStart(y + 1)).subspan(RowStart(y)); }
  /// Where row `y` begins in `All()`; the row after the last begins at its end.
  int RowStart(int y) const { return rowStarts_[y]; }

 private:
  EngineVector<PixelRun> runs_;
  EngineVector<int> rowStarts_;
};

void PaintRun(const PixelRun& run, uint8_t value, MutableImageView image);

/// Clears all but the largest 4-connected region of `value`. False when there is none.
bool KeepLargestRunRegion(MutableImageView image, uint8_t value);

}  // namespace kel
