#include "compaction/corner_marker.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "base/numeric.h"
#include "compaction/page_packing.h"
#include "template/field_table.h"

namespace kel {
namespace {

enum class Corner : uint8_t { kTopLeft, kTopRight, kBottomRight, kBottomLeft };

/// The edge flag: the region ends one pixel short of the last column, of the last row, or of both.
constexpr int kShortOfRight = 1;
constexpr int kShortOfBottom = 2;
constexpr int kShortOfBoth = kShortOfRight | kShortOfBottom;

/// The short form is one byte: a set top bit, the point count, the edge flag and the corner.
constexpr int kShortFormBit = 0x80;
constexpr int kCountShift = 4;
constexpr int kEdgeShift = 2;
constexpr int kFieldMask = 3;
constexpr size_t kMaxShortFormPoints = 7;
constexpr uint8_t kNoCorner = 0xFF;

/// The image is this many times as large as the restored region.
constexpr double kAreaRatio = 10;

struct Marker {
  Corner corner = Corner::kTopLeft;
  int edge = 0;
};

std::optional<Marker> FindCorner(std::span<const Point> polygon, ListSize size) {
  for (int edge = 0; edge <= kShortOfBoth; ++edge) {
    const int right = size.width - ((edge & kShortOfRight) != 0 ? 2 : 1);
    const int bottom = size.height - ((edge & kShortOfBottom) != 0 ? 2 : 1);
    const std::array<PixelPosition, 4> corners{{{0, 0}, {right, 0}, {right, bottom}, {0, bottom}}};

    // Of several points on true corners the last one decides, otherwise the first.
    std::optional<Marker> found;
    for (const Point point : polygon) {
      const auto* match = std::ranges::find(corners, PixelPosition{point.x, point.y});
      if (match != corners.end() && (edge == 0 || !found)) {
        found = Marker{static_cast<Corner>(match - corners.begin()), edge};
      }
    }
    if (found) return found;
  }
  return std::nullopt;
}

/// The length of the page tells the two forms apart.
std::optional<Marker> ReadMarker(ByteReader& in) {
  const bool isShort = in.Remaining() == 1;
  if (!isShort && !in.ReadU16()) return std::nullopt;
  const auto byte = in.ReadU8();
  if (!byte || (isShort && (*byte & kShortFormBit) == 0)) return std::nullopt;
  return Marker{static_cast<Corner>(*byte & kFieldMask), isShort ? *byte >> kEdgeShift & kFieldMask : 0};
}

Segment CornerPolygon(Marker marker, ListSize size) {
  const int width = Floor(size.width / std::sqrt(kAreaRatio) + 0.5);
  const int height = Floor(size.height / std::sqrt(kAreaRatio) + 0.5);
  const bool atRight = marker.corner == Corner::kTopRight || marker.corner == Corner::kBottomRight;
  const bool atBottom = marker.corner == Corner::kBottomRight || marker.corner == Corner::kBottomLeft;
  // Only the corner that touches both far edges can be short of both.
  const int edge = marker.edge == kShortOfBoth && marker.corner != Corner::kBottomRight ? 0 : marker.edge;

  const int left = atRight ? size.width - width : 0;
  const int top = atBottom ? size.height - height : 0;
  const int right = atRight ? size.width - ((edge & kShortOfRight) != 0 ? 2 : 1) : width - 2;
  const int bottom = atBottom ? size.height - ((edge & kShortOfBottom) != 0 ? 2 : 1) : height - 2;
  const auto at = [](int x, int y) { return Point{static_cast<uint8_t>(x), static_cast<uint8_t>(y)}; };
  return {.point = {at(left, top), at(right, top), at(right, bottom), at(left, bottom), at(left, top + 1)}};
}

}  // namespace

bool PackCornerMarker(ByteReader& in, ByteWriter& out) {
  ErrorRecord ignored;
  const auto page = ReadStruct<MaskPage>(in, ignored);
  if (!page || page->linelist.segment.empty() || !IsByteSize(page->linelist.size)) return false;
  const auto& polygon = page->linelist.segment.front().point;
  const auto marker = FindCorner(polygon, page->linelist.size);

  int byte = marker ? static_cast<int>(marker->corner) : kNoCorner;
  if (polygon.size() > kMaxShortFormPoints) {
    out.Write(static_cast<uint16_t>(polygon.size()));
  } else if (marker) {
    byte |= kShortFormBit | static_cast<int>(polygon.size()) << kCountShift | marker->edge << kEdgeShift;
  }
  out.Write(static_cast<uint8_t>(byte));
  return true;
}

bool RestoreCornerMask(SegmentForm attr, ListSize size, ByteReader& in, ByteWriter& out) {
  const auto marker = ReadMarker(in);
  if (!marker) return false;
  const MaskPage page{.attr = static_cast<MaskForm>(attr),
                      .linelist = {.attr = attr, .size = size, .segment = {CornerPolygon(*marker, size)}}};
  ErrorRecord ignored;
  return static_cast<bool>(WriteStruct(out, page, ignored));
}

}  // namespace kel
