// A colour image to draw on. Whatever would fall outside it is left out.
#pragma once

#include <cstdint>
#include <span>

#include "base/plane.h"

namespace kel {

struct Colour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  friend constexpr bool operator==(Colour, Colour) = default;
};

using Canvas = Plane<Colour>;

inline constexpr Colour kPaperColour{255, 255, 255};

/// Black, red, green, blue and cyan, over and over.
Colour PlotColour(size_t index);

void DrawPixel(Canvas& canvas, int x, int y, Colour colour);
void DrawHorizontalLine(Canvas& canvas, int x, int y, int length, Colour colour);
void DrawVerticalLine(Canvas& canvas, int x, int y, int length, Colour colour);
void DrawRectangle(Canvas& canvas, const Box& box, Colour colour);

/// Draws the values as vertical lines on the bottom of `box`, `spacing` pixels apart from its left side on.
/// `fullScale`, which must be positive, reaches its top.
void DrawFeatureTable(Canvas& canvas, const Box& box, int spacing, std::span<const int> values, int fullScale,
                      Colour colour);

}  // namespace kel
