#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kel::test {

/// Whether the only argument asks for the usage.
inline bool AsksForHelp(std::span<const std::string_view> arguments) {
  return arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h");
}

/// Whether an argument names a file or folder rather than an option that the program does not know; "./-name"
/// names one whose name starts with '-'.
inline bool IsPath(std::string_view text) { return !text.empty() && !text.starts_with('-'); }

/// A count from 1 on, in decimal digits alone: no sign, no space, nothing after them, and no more than a
/// `size_t` holds.
inline std::optional<size_t> ParseCount(std::string_view text) {
  size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace kel::test
