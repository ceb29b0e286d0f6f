// A template described page by page in a small fixed form, for the matching log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "base/bytes.h"
#include "base/outcome.h"
#include "imaging/segment_list.h"
#include "template/stream_format.h"

namespace kel {

inline constexpr size_t kOutlineItemVertices = 32;
inline constexpr size_t kMaskItemVertices = 6;

/// The first `count` points are the vertices; the rest are 0.
template <size_t Capacity>
struct VertexList {
  int32_t count = 0;
  std::array<Point, Capacity> points{};
};

/// A line page. The box of an empty region runs from (width, height) to (0, 0).
struct OutlineItem {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;    ///< One past the region's last column.
  int32_t y1 = 0;    ///< One past its last row.
  int32_t area = 0;  ///< In pixels.
  VertexList<kOutlineItemVertices> vertices;
};

/// A vein page. The cells divide the box of its outline, row by row, and count only points in the region.
struct VeinItem {
  static constexpr int kGridSide = 4;
  static constexpr size_t kCells = size_t{kGridSide} * kGridSide;

  int32_t segmentCount = 0;
  int32_t pointCount = 0;
  double lengthDeviation = 0;  ///< The standard deviation of the segments' point counts.
  std::array<uint32_t, kCells> counts{};
  std::array<double, kCells> meanValues{};
};

/// A mask page.
struct MaskItem {
  VertexList<kMaskItemVertices> vertices;
};

struct ItemRecord {
  PageType type = PageType::kNone;
  std::variant<std::monostate, OutlineItem, VeinItem, MaskItem> item;
};

struct ItemSummary {
  size_t inputLength = 0;  ///< Of the serialised template, in bytes.
  std::optional<FormatTag> tag;
  std::optional<Bytes> extension;  ///< The data of the first extension page.
  EngineVector<ItemRecord> items;  ///< One per decoded page.
};

/// Gives nothing for data that is no template, or that lacks a vein page or a line page of the same size.
/// Code 2 for fewer than two bytes.
Outcome<ItemSummary> BuildItemSummary(ByteView stream, ErrorRecord& error);

}  // namespace kel
