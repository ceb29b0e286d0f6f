#include "template/segment_codec.h"

#include <algorithm>
#include <utility>

#include "template/nibble_string.h"

namespace kel {
namespace {

constexpr SourceFile kFile{50};

constexpr uint8_t kCountContinues = 255;
constexpr uint8_t kShortFormValue = 255;

/// A nibble holds a difference of −7 to 7 in two's complement. Each escape before it adds a further 8 to a
/// positive one, or −7 to a negative one.
constexpr int kEscape = 8;
constexpr int kPositiveStride = 8;
constexpr int kNegativeStride = 7;
constexpr int kNibbleRange = 16;

void AppendDelta(int delta, NibbleString& nibbles) {
  for (; delta >= kPositiveStride; delta -= kPositiveStride) nibbles.Append(kEscape);
  for (; delta < -kNegativeStride; delta += kNegativeStride) nibbles.Append(kEscape);
  nibbles.Append(delta < 0 ? delta + kNibbleRange : delta);
}

/// The difference that starts at nibble `index`; empty when the string ends first.
std::optional<int64_t> NextDelta(ByteView bytes, size_t& index) {
  for (int64_t escapes = 0; index < 2 * bytes.size(); ++escapes) {
    const int nibble = NibbleAt(bytes, index++);
    if (nibble < kEscape) return nibble + kPositiveStride * escapes;
    if (nibble > kEscape) return nibble - kNibbleRange - kNegativeStride * escapes;
  }
  return std::nullopt;
}

Outcome<Segment> ReadSegment(ByteReader& in, ListForm form, ErrorRecord& error) {
  Segment segment{.val = kShortFormValue};
  if (form == ListForm::kLong && !in.ReadInto(segment.val)) return kNothing;
  const auto length = ReadContinuedCount(in, error);
  if (!length) return kFailed;
  if (*length == 0) return segment;
  const auto bytes = in.Map(*length);
  if (!bytes) return Fail(kFile, ErrorCode::kStepFailed, error);
  auto points = DecodePointDeltas(*bytes, error);
  if (!points) return kFailed;
  segment.point = std::move(*points);
  return segment;
}

}  // namespace

void WriteContinuedCount(ByteWriter& out, size_t count) {
  for (; count >= kCountContinues; count -= kCountContinues) out.Write(kCountContinues);
  out.Write(static_cast<uint8_t>(count));
}

std::optional<size_t> ReadContinuedCount(ByteReader& in, ErrorRecord& error) {
  size_t count = 0;
  while (const auto byte = in.ReadU8()) {
    count += *byte;
    if (*byte != kCountContinues) return count;
  }
  return Fail(kFile, ErrorCode::kStepFailed, error);
}

Bytes EncodePointDeltas(std::span<const Point> points) {
  if (points.empty()) return {};
  NibbleString nibbles{.bytes = {points.front().x, points.front().y}, .count = 2 * sizeof(Point)};
  for (size_t i = 1; i < points.size(); ++i) {
    AppendDelta(points[i].x - points[i - 1].x, nibbles);
    AppendDelta(points[i].y - points[i - 1].y, nibbles);
  }
  return std::move(nibbles.bytes);
}

std::optional<EngineVector<Point>> DecodePointDeltas(ByteView bytes, ErrorRecord& error) {
  if (bytes.size() < sizeof(Point)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  EngineVector<Point> points;
  // The capacity is part of the decoded segment, as dumps show: it starts at 4 points and doubles.
  const auto append = [&points](Point point) {
    constexpr size_t kFirstCapacity = 4;
    if (points.size() == points.capacity()) points.reserve(std::max(kFirstCapacity, 2 * points.size()));
    points.push_back(point);
  };
  append({bytes[0], bytes[1]});
  for (size_t index = 2 * sizeof(Point);;) {
    const auto dx = NextDelta(bytes, index);
    const auto dy = NextDelta(bytes, index);
    if (!dx || !dy) break;  // A last x without its y is the fill nibble.
    const int64_t x = points.back().x + *dx;
    const int64_t y = points.back().y + *dy;
    if (!std::in_range<uint8_t>(x) || !std::in_range<uint8_t>(y)) {
      return Fail(kFile, ErrorCode::kNotPossible, error);
    }
    append({static_cast<uint8_t>(x), static_cast<uint8_t>(y)});
  }
  if (points.size() > kMaxAppendedEntries) return Fail(kFile, ErrorCode::kStepFailed, error);
  return points;
}

Status WriteSegmentList(ByteWriter& out, ListForm form, const SegmentList& list, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!std::in_range<uint16_t>(list.segment.size())) return Fail(kFile, ErrorCode::kNotPossible, error);
  out.Write(list.attr, list.size.width, list.size.height);
  if (form == ListForm::kLong) out.Write(list.offset.x, list.offset.y);
  out.Write(static_cast<uint16_t>(list.segment.size()));
  for (const Segment& segment : list.segment) {
    const Bytes bytes = EncodePointDeltas(segment.point);
    if (form == ListForm::kLong) out.Write(segment.val);
    WriteContinuedCount(out, bytes.size());
    out.WriteBytes(bytes);
  }
  return kOk;
}

Outcome<SegmentList> ReadSegmentList(ByteReader& in, ListForm form, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  SegmentList list;
  uint16_t count = 0;
  if (!in.ReadInto(list.attr, list.size.width, list.size.height)) return kNothing;
  if (form == ListForm::kLong && !in.ReadInto(list.offset.x, list.offset.y)) return kNothing;
  if (!in.ReadInto(count)) return kNothing;
  list.segment.reserve(std::min<size_t>(count, in.Remaining()));
  while (list.segment.size() < count) {
    auto segment = ReadSegment(in, form, error);
    if (!segment) return segment.Reason();
    list.segment.push_back(std::move(*segment));
  }
  return list;
}

}  // namespace kel
