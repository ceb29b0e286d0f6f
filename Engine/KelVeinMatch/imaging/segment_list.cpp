#include "imaging/segment_list.h"

#include <utility>

namespace kel {
namespace {

constexpr SourceFile kFile{45};

/// Makes room for one more entry the way stored lists count their slots: 8 at first, then twice the entries
/// in use whenever all are taken. Dumps show the slots, so they must not depend on the standard library.
template <typename Entry>
void MakeRoom(EngineVector<Entry>& entries) {
  constexpr size_t kFirstCapacity = 8;
  if (entries.size() < entries.capacity()) return;
  entries.reserve(entries.empty() ? kFirstCapacity : 2 * entries.size());
}

}  // namespace

SegmentList CopySegmentListHeader(const SegmentList& source) {
  return {.attr = source.attr, .dnum = source.dnum, .size = source.size, .offset = source.offset};
}

Status AddSegmentPoint(Segment& segment, Point point, ErrorRecord& error) {
  if (segment.point.size() >= kMaxAppendedEntries) return Fail(kFile, ErrorCode::kNotPossible, error);
  MakeRoom(segment.point);
  segment.point.push_back(point);
  return kOk;
}

Status AddSegment(SegmentList& list, Segment segment, ErrorRecord& error) {
  if (list.segment.size() >= kMaxAppendedEntries) return Fail(kFile, ErrorCode::kNotPossible, error);
  MakeRoom(list.segment);
  list.segment.push_back(std::move(segment));
  return kOk;
}

size_t CountPoints(const SegmentList& list) {
  size_t count = 0;
  for (const Segment& segment : list.segment) count += segment.point.size();
  return count;
}

}  // namespace kel
