#include "imaging/segment_list.h"

#include <utility>

namespace kel {
namespace {

constexpr SourceFile kFile{45};

}  // namespace

SegmentList CopySegmentListHeader(const SegmentList& source) {
  return {.attr = source.attr, .dnum = source.dnum, .size = source.size, .offset = source.offset};
}

Status AddSegmentPoint(Segment& segment, Point point, ErrorRecord& error) {
  if (segment.point.size() >= kMaxAppendedEntries) return Fail(kFile, ErrorCode::kNotPossible, error);
  constexpr size_t kFirstCapacity = 8;
  if (segment.point.capacity() == 0) segment.point.reserve(kFirstCapacity);
  segment.point.push_back(point);
  return kOk;
}

Status AddSegment(SegmentList& list, Segment segment, ErrorRecord& error) {
  if (list.segment.size() >= kMaxAppendedEntries) return Fail(kFile, ErrorCode::kNotPossible, error);
  list.segment.push_back(std::move(segment));
  return kOk;
}

size_t CountPoints(const SegmentList& list) {
  size_t count = 0;
  for (const Segment& segment : list.segment) count += segment.point.size();
  return count;
}

}  // namespace kel
