// Two-dimensional arrays in row order without padding: images, masks and per-pixel fields.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/allocators.h"

namespace kel {

/// Width and height in pixels, neither negative.
struct Size {
  int width = 0;
  int height = 0;

  constexpr size_t Area() const { return static_cast<size_t>(width) * static_cast<size_t>(height); }
  constexpr bool Contains(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  friend constexpr bool operator==(Size, Size) = default;
};

/// Whole-pixel coordinates that may lie outside every image.
struct PixelPosition {
  int x = 0;
  int y = 0;

  friend constexpr bool operator==(PixelPosition, PixelPosition) = default;
};

/// A rectangle of pixels by its top left corner and its size.
struct Box {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend constexpr bool operator==(const Box&, const Box&) = default;
};

/// A plane that somebody else owns. A default view is empty and stands for "no image".
template <typename T>
class PlaneView {
 public:
  constexpr PlaneView() = default;
  constexpr PlaneView(T* pixels, Size size) : pixels_(pixels), size_(size) {}
  constexpr operator PlaneView<const T>() const
    requires(!std::is_const_v<T>)
  {
    return {pixels_, size_};
  }

  constexpr int Width() const { return size_.width; }
  constexpr int Height() const { return size_.height; }
  constexpr Size GetSize() const { return size_; }
  constexpr bool Empty() const { return size_.Area() == 0; }
  constexpr bool Contains(int x, int y) const { return size_.Contains(x, y); }

  constexpr T& operator()(int x, int y) const {
    assert(Contains(x, y));
    return pixels_[static_cast<ptrdiff_t>(y) * size_.width + x];
  }
  constexpr std::span<T> Row(int y) const {
    assert(y >= 0 && y < size_.height);
    return {pixels_ + static_cast<ptrdiff_t>(y) * size_.width, static_cast<size_t>(size_.width)};
  }
  constexpr std::span<T> Pixels() const { return {pixels_, size_.Area()}; }

 private:
  T* pixels_ = nullptr;
  Size size_;
};

/// A plane that owns its pixels. It converts to a view wherever one is expected.
template <typename T, typename Memory = EngineMemory>
class Plane {
 public:
  Plane() = default;
  explicit Plane(Size size, const T& value = T{}) : pixels_(size.Area(), value), size_(size) {}
  explicit Plane(PlaneView<const T> source)
      : pixels_(source.Pixels().begin(), source.Pixels().end()), size_(source.GetSize()) {}

  Plane(const Plane&) = default;
  Plane& operator=(const Plane&) = default;
  Plane(Plane&& other) noexcept : pixels_(std::move(other.pixels_)), size_(std::exchange(other.size_, {})) {}
  Plane& operator=(Plane&& other) noexcept {
    pixels_ = std::move(other.pixels_);
    size_ = std::exchange(other.size_, {});
    return *this;
  }

  PlaneView<T> View() { return {pixels_.data(), size_}; }
  PlaneView<const T> View() const { return {pixels_.data(), size_}; }
  operator PlaneView<T>() & { return View(); }
  operator PlaneView<const T>() const { return View(); }

  int Width() const { return size_.width; }
  int Height() const { return size_.height; }
  Size GetSize() const { return size_; }
  bool Empty() const { return pixels_.empty(); }
  bool Contains(int x, int y) const { return size_.Contains(x, y); }

  T& operator()(int x, int y) { return View()(x, y); }
  const T& operator()(int x, int y) const { return View()(x, y); }
  std::span<T> Row(int y) { return View().Row(y); }
  std::span<const T> Row(int y) const { return View().Row(y); }
  std::span<T> Pixels() { return pixels_; }
  std::span<const T> Pixels() const { return pixels_; }

  void Fill(const T& value) { std::ranges::fill(pixels_, value); }

  friend bool operator==(const Plane& a, const Plane& b) {
    return a.size_ == b.size_ && a.pixels_ == b.pixels_;
  }

 private:
  Vector<T, Memory> pixels_;  // First, so that a refused copy leaves the size as it was.
  Size size_;
};

using Image = Plane<uint8_t>;
using ImageView = PlaneView<const uint8_t>;
using MutableImageView = PlaneView<uint8_t>;

/// What a mask holds where it is set. On input, any nonzero byte counts as set.
inline constexpr uint8_t kMaskSet = 255;

}  // namespace kel
