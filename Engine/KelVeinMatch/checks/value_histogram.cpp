/*
 * Counts real values in equal bins, finding each counter by dividing the distance from the minimum
 * by the width. `Create` must succeed before `Add` can count anything.
 */
#include "checks/value_histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "base/numeric.h"

namespace kel {

bool CSHist::Create(double minimum, double maximum, double width) {
  // Written as a negation so that NaN is refused too.
  if (!(minimum < maximum && width > 0)) return false;
  const double bins = std::ceil((maximum - minimum) / width);
  if (!(bins < std::numeric_limits<int>::max())) return false;

  Reset();
  try {
    // From 0 to 9 in steps of 3 there are 3 bins, and the value 9 falls in the extra counter 3.
    counters_.resize(Truncate<size_t>(bins) + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  minimum_ = minimum;
  maximum_ = maximum;
  width_ = width;
  return true;
}

bool CSHist::Clear() {
  std::ranges::fill(counters_, 0U);
  return !counters_.empty();
}

std::optional<CSHist::Range> CSHist::BinRange(int bin) const {
  if (counters_.empty()) return std::nullopt;
  return Range{bin * width_ + minimum_, std::min((bin + 1.0) * width_ + minimum_, maximum_)};
}

std::optional<int> CSHist::BinOf(double value) const {
  if (counters_.empty() || !(value >= minimum_ && value <= maximum_)) return std::nullopt;
  return Truncate((value - minimum_) / width_);
}

bool CSHist::Add(double value) {
  const auto bin = BinOf(value);
  if (bin) ++counters_[*bin];
  return bin.has_value();
}

}  // namespace kel
