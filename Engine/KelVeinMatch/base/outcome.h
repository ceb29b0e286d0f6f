#pragma once

#include <optional>
#include <utility>

#include "base/error_record.h"

namespace kel {

/// Why an `Outcome` holds no value. Converts to an `Outcome` of any type.
struct [[nodiscard]] NoValue {
  bool failed = false;
};

/// There is no result and that is no failure: the data ended, is no template, or lacks what was asked for.
inline constexpr NoValue kNothing{};

/// Like `std::optional`, for callers that must tell "nothing there" from a recorded failure.
template <typename T>
class [[nodiscard]] Outcome {
 public:
  Outcome(const T& value) : value_(value) {}
  Outcome(T&& value) : value_(std::move(value)) {}
  Outcome(NoValue reason) : failed_(reason.failed) {}
  Outcome(Failure /*recorded*/) : failed_(true) {}

  /// True when there is a value.
  explicit operator bool() const { return value_.has_value(); }
  bool Failed() const { return failed_; }

  /// Passes a missing value on: `if (!pages) return pages.Reason();`.
  NoValue Reason() const { return {failed_}; }

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  bool failed_ = false;
};

}  // namespace kel
