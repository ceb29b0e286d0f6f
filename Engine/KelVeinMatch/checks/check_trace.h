// The one line of text in which a check explains its verdict to the host's trace.
#pragma once

#include <array>
#include <cstddef>

namespace kel {

/// A text of bounded length that allocates nothing. What does not fit is cut off.
class CheckTrace {
 public:
  static constexpr size_t kLargestCapacity = 1024;

  CheckTrace() = default;

  /// `capacity` counts the terminating zero and is 1 to `kLargestCapacity`.
  explicit CheckTrace(size_t capacity) : capacity_(capacity) {}

  /// Adds text formatted as by `printf`.
  [[gnu::format(printf, 2, 3)]] void Append(const char* format, ...);

  void Clear() { text_[0] = '\0'; }

  /// Zero-terminated; valid as long as this object.
  const char* Text() const { return text_.data(); }

 private:
  std::array<char, kLargestCapacity> text_{};
  size_t capacity_ = kLargestCapacity;
};

}  // namespace kel
