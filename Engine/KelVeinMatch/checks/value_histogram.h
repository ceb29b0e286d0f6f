// A histogram of real values over a fixed range.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/allocators.h"

namespace kel {

/// Bins of equal width from a minimum up, the last one cut off at the maximum. One more counter follows them,
/// for the maximum itself when the bins end exactly there. The counters are module memory.
class CSHist {
 public:
  struct Range {
    double low = 0;
    double high = 0;
  };

  /// What `Count` gives for a counter that does not exist.
  static constexpr uint32_t kNoCounter = UINT32_MAX;

  /// Starts afresh with empty bins. False, and no change, unless `minimum` < `maximum` and `width` is
  /// positive and gives a number of bins that an `int` holds; false, without counters, when the module's
  /// memory refuses them.
  bool Create(double minimum, double maximum, double width);

  /// Back to the state without counters, in which the four properties below are −1.
  void Reset() { *this = {}; }

  /// Zeroes the counters; false without any.
  bool Clear();

  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  double Width() const { return width_; }
  int Bins() const { return static_cast<int>(counters_.size()) - 1; }

  /// The values that a bin covers; none without counters.
  std::optional<Range> BinRange(int bin) const;

  /// The counter of a value; none outside the range, or without counters.
  std::optional<int> BinOf(double value) const;

  /// Counts a value; false when it has no counter.
  bool Add(double value);

  /// The counter of a bin from 0 to `Bins()`.
  uint32_t Count(int bin) const { return bin >= 0 && bin <= Bins() ? counters_[bin] : kNoCounter; }

 private:
  ModuleVector<uint32_t> counters_;
  double minimum_ = -1;
  double maximum_ = -1;
  double width_ = -1;
};

}  // namespace kel
