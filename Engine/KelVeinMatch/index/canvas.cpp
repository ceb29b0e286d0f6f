/*
 * Builds lines, rectangles and bar charts out of single pixels, so the bounds test in `DrawPixel`
 * clips whatever shape runs over the edge.
 */
#include "index/canvas.h"

#include <algorithm>
#include <array>

namespace kel {

Colour PlotColour(size_t index) {
  constexpr std::array<Colour, 5> kColours{{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 255, 255}}};
  return kColours[index % kColours.size()];
}

void DrawPixel(Canvas& canvas, int x, int y, Colour colour) {
  if (canvas.Contains(x, y)) canvas(x, y) = colour;
}

void DrawHorizontalLine(Canvas& canvas, int x, int y, int length, Colour colour) {
  for (int i = 0; i < length; ++i) DrawPixel(canvas, x + i, y, colour);
}

void DrawVerticalLine(Canvas& canvas, int x, int y, int length, Colour colour) {
  for (int i = 0; i < length; ++i) DrawPixel(canvas, x, y + i, colour);
}

void DrawRectangle(Canvas& canvas, const Box& box, Colour colour) {
  // The far edges lie at width - 1 and height - 1, which keeps the outline inside the box.
  for (const int y : {box.y, box.y + box.height - 1}) DrawHorizontalLine(canvas, box.x, y, box.width, colour);
  for (const int x : {box.x, box.x + box.width - 1}) DrawVerticalLine(canvas, x, box.y, box.height, colour);
}

void DrawFeatureTable(Canvas& canvas, const Box& box, int spacing, std::span<const int> values, int fullScale,
                      Colour colour) {
  int x = box.x;
  for (const int value : values) {
    // With a `fullScale` of 200 and a box 40 high, 50 gives 10 pixels and 300 is cut to 40; a
    // negative value draws nothing.
    const int length = std::min(value, fullScale) * box.height / fullScale;
    DrawVerticalLine(canvas, x, box.y + box.height - length, length, colour);
    x += spacing;
  }
}

}  // namespace kel
