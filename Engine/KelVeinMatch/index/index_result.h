// How the index code fails: with a small status of its own, which the facade reports.
#pragma once

#include <span>
#include <utility>

#include "base/bytes.h"

namespace kel {

/// Negative for a failure of the call, positive for data that is absent or unusable.
enum class IndexStatus {
  kBadTransformLength = -10,
  kDoesNotFit = -3,       ///< Features too long for their page, or a page without data.
  kOutOfMemory = -2,      ///< What the facade makes of `std::bad_alloc`.
  kInvalidArgument = -1,  ///< Also a template from which no index can be built.
  kSuccess = 0,
  kAbsent = 1,        ///< No index page, or no such block.
  kInconsistent = 2,  ///< A block of an impossible length, or templates of different index versions.
  kUnusable = 3,      ///< The wrong version, no blocks, or a value count that does not fit.
};

/// Whether the call failed, as opposed to having met data without a usable index.
constexpr bool IsCallFailure(IndexStatus status) { return status < IndexStatus::kSuccess; }

/// A value, or the status that says why there is none.
template <typename T>
class [[nodiscard]] IndexResult {
 public:
  IndexResult(T value) : value_(std::move(value)) {}
  IndexResult(IndexStatus failure) : status_(failure) {}

  explicit operator bool() const { return status_ == IndexStatus::kSuccess; }
  IndexStatus GetStatus() const { return status_; }

  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
  IndexStatus status_ = IndexStatus::kSuccess;
};

/// What `make` gives for each of one or more templates, or its first failure.
template <typename Make>
IndexResult<EngineVector<Bytes>> ForEachTemplate(std::span<const ByteView> streams, Make make) {
  if (streams.empty()) return IndexStatus::kInvalidArgument;
  EngineVector<Bytes> all;
  for (const ByteView stream : streams) {
    IndexResult<Bytes> one = make(stream);
    if (!one) return one.GetStatus();
    all.push_back(std::move(*one));
  }
  return all;
}

}  // namespace kel
