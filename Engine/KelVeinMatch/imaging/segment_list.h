// The container of vein lines, outlines and polylines, from extraction through templates to matching.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/error_record.h"
#include "base/numeric.h"
#include "base/plane.h"
#include "platform/allocators.h"

namespace kel {

/// Points are byte pairs, so they lie in a square of this side.
inline constexpr int kPointRange = 256;

/// A pixel of an image of at most 256 × 256.
struct Point {
  uint8_t x = 0;
  uint8_t y = 0;

  friend constexpr bool operator==(Point, Point) = default;
};

/// The square of the Euclidean distance.
constexpr int SquaredDistance(Point a, Point b) { return Square(a.x - b.x) + Square(a.y - b.y); }

/// One line.
struct Segment {
  uint8_t val = 0;  ///< A label that the codecs carry along.
  EngineVector<Point> point;

  friend bool operator==(const Segment&, const Segment&) = default;
};

/// What the points of a list's segments are. A stored template may hold any other value.
enum class SegmentForm : uint16_t {
  kNone = 0,
  kDense = 1,     ///< Every pixel of an 8-connected chain.
  kPolyline = 2,  ///< Vertices only.
};

/// The size of the image that a list's points refer to.
struct ListSize {
  uint16_t width = 0;
  uint16_t height = 0;

  constexpr operator Size() const { return {width, height}; }
  friend constexpr bool operator==(ListSize, ListSize) = default;
};

/// Where that image lies in the one it was cut from.
struct ListOffset {
  uint16_t x = 0;
  uint16_t y = 0;

  friend constexpr bool operator==(ListOffset, ListOffset) = default;
};

struct SegmentList {
  SegmentForm attr = SegmentForm::kNone;
  uint16_t dnum = 0;  ///< A word carried with the list; in a line page, the template's flag word.
  ListSize size;
  ListOffset offset;
  EngineVector<Segment> segment;

  friend bool operator==(const SegmentList&, const SegmentList&) = default;
};

/// The most points or segments that appending allows. A stored count, being 16 bits wide, may exceed it.
inline constexpr size_t kMaxAppendedEntries = 32768;

/// A list with the header of `source` and no segments.
SegmentList CopySegmentListHeader(const SegmentList& source);

/// Appends a point; code 259 when the segment is full.
Status AddSegmentPoint(Segment& segment, Point point, ErrorRecord& error);

/// Appends a segment; code 259 when the list is full.
Status AddSegment(SegmentList& list, Segment segment, ErrorRecord& error);

/// Appends every run of points of `lines` for which `leftOut(Point)` is false, as a segment of its own.
template <typename Predicate>
Status AppendRunsOutside(const SegmentList& lines, Predicate leftOut, SegmentList& runs, ErrorRecord& error) {
  for (const Segment& segment : lines.segment) {
    const auto end = segment.point.end();
    for (auto first = std::find_if_not(segment.point.begin(), end, leftOut); first != end;) {
      const auto last = std::find_if(first, end, leftOut);
      if (!AddSegment(runs, {segment.val, EngineVector<Point>(first, last)}, error)) return kFailed;
      first = std::find_if_not(last, end, leftOut);
    }
  }
  return kOk;
}

/// The number of points in all segments.
size_t CountPoints(const SegmentList& list);

}  // namespace kel
