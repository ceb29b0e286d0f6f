/*
 * Converts a page stream to a compact form and back, page by page. Packing sorts the lines of a
 * variant page by their start, splits them into columns of gaps, heights and steps, and codes the
 * gaps and steps with short symbols; unpacking reverses this, though the lines stay sorted. The
 * first variant page is the reference: both converters remember facts from it that later pages
 * rely on, so outlines and masks ahead of it are refused. A page that does not fit the form makes
 * the conversion of that page fail.
 */
#include "compaction/compact_form_a.h"

#include <algorithm>
#include <array>
#include <utility>

#include "compaction/corner_marker.h"
#include "compaction/page_packing.h"
#include "template/field_table.h"
#include "template/variant.h"

namespace kel {
namespace {

constexpr SourceFile kPackFile{28};
constexpr SourceFile kUnpackFile{35};

constexpr int kEscape = CodeTier::kEscape;
constexpr int kInvalid = CodeTier::kInvalid;

/// The codes of the step stream: centred, skewed up and skewed down.
constexpr std::array<std::array<CodeTier, 3>, 3> kStepCodes{{
    {{{3, {-3, -2, 3, -1, 0, 1, 2, kEscape}}, {3, {kInvalid, -6, -5, -4, 4, 5, 6, kEscape}}, kRawByteTier}},
    {{{3, {4, -2, 3, -1, 0, 1, 2, kEscape}}, {3, {kInvalid, -5, -4, -3, 5, 6, 7, kEscape}}, kRawByteTier}},
    {{{3, {-4, -3, -2, -1, 0, 1, 2, kEscape}}, {3, {kInvalid, -7, -6, -5, 3, 4, 5, kEscape}}, kRawByteTier}},
}};
// Sorted starts never step back, so this table holds no negative gaps: 0 to 6 are in the first
// tier, 7 to 12 in the second, and larger ones are left to the raw byte.
constexpr std::array<CodeTier, 3> kStartCode{
    {{3, {0, 1, 2, 3, 4, 5, 6, kEscape}}, {3, {kInvalid, 7, 8, 9, 10, 11, 12, kEscape}}, kRawByteTier}};

/// One word holds the length of the step stream in bits and, above it, the number of its code.
constexpr int kStepCodeShift = 14;
// Fourteen bits of length, 16383 at most, leave the top two bits of the word for the code.
constexpr size_t kMaxStepBits = (1 << kStepCodeShift) - 1;

/// A gap between deleted indices is one byte, and in a plain page 255 would continue.
constexpr size_t kMaxDeletedGap = 254;

/// The lines of a page, sorted and taken apart field by field.
struct LineColumns {
  // Where the first line starts, from which the gaps add up; 0 when the page has no lines.
  uint8_t firstX = 0;
  Bytes startGaps;  ///< The first is 0.
  Bytes startY;
  Bytes steps;  ///< Each line's (dx, dy) pairs up to a (0, 0); then the gaps between the deleted indices.
};

bool AppendSteps(std::span<const Point> points, Bytes& steps) {
  for (size_t i = 1; i < points.size(); ++i) {
    // A repeated point would give the step (0, 0), which ends a line, and the rest of the line
    // would be read as something else.
    if (points[i] == points[i - 1]) continue;
    for (const int step : {points[i].x - points[i - 1].x, points[i].y - points[i - 1].y}) {
      // Steps are signed bytes: −1 is stored as 255, and a jump of 128 to the right makes the page
      // unfit for this form.
      if (!std::in_range<int8_t>(step)) return false;
      steps.push_back(static_cast<uint8_t>(step));
    }
  }
  steps.insert(steps.end(), 2, 0);
  return true;
}

/// Empty when a line has no start.
std::optional<EngineVector<size_t>> OrderLines(const SegmentList& lines) {
  Bytes startX;
  for (const Segment& line : lines.segment) {
    if (line.point.empty()) return std::nullopt;
    startX.push_back(line.point.front().x);
  }
  return OrderByStartX(startX);
}

std::optional<LineColumns> SplitLines(const SegmentList& lines, std::span<const size_t> order) {
  LineColumns columns;
  if (!order.empty()) columns.firstX = lines.segment[order.front()].point.front().x;
  for (uint8_t previousX = columns.firstX; const size_t index : order) {
    const auto& points = lines.segment[index].point;
    // Starts at 5, 9 and 9 give a first x of 5 and the gaps 0, 4 and 0.
    columns.startGaps.push_back(static_cast<uint8_t>(points.front().x - previousX));
    columns.startY.push_back(points.front().y);
    if (!AppendSteps(points, columns.steps)) return std::nullopt;
    previousX = points.front().x;
  }
  return columns;
}

/// Whether ascending indices can be stored as bytes, and so can the gaps between them.
bool FitGapBytes(std::span<const uint16_t> indices) {
  for (size_t previous = 0; const size_t index : indices) {
    // The first gap is the index itself, so 255 alone is refused while 1 followed by 255 passes.
    // The indices must ascend, or the unsigned subtraction wraps and fails the test.
    if (index > UINT8_MAX || index - previous > kMaxDeletedGap) return false;
    previous = index;
  }
  return true;
}

/// Sorting moves the reference's lines, so the deleted ones are named by their new positions.
bool AppendDeletedGaps(std::span<const uint16_t> deleted, std::span<const size_t> referenceOrder,
                       Bytes& steps) {
  EngineVector<uint16_t> positions;
  for (size_t position = 0; position < referenceOrder.size(); ++position) {
    if (std::ranges::binary_search(deleted, referenceOrder[position])) {
      positions.push_back(static_cast<uint16_t>(position));
    }
  }
  for (int previous = 0; const int position : positions) {
    steps.push_back(static_cast<uint8_t>(position - previous));
    previous = position;
  }
  // Comes after the casts above, which may have cut a large gap short; a false result discards the
  // page along with those bytes. The old indices must fit as well as the new positions.
  return FitGapBytes(deleted) && FitGapBytes(positions);
}

/// Empty unless the step stream ends every line, and what follows are gaps.
std::optional<Variant> JoinLines(const LineColumns& columns) {
  if (columns.startGaps.size() != columns.startY.size()) return std::nullopt;
  Variant variant;
  ByteReader steps(columns.steps);
  uint8_t x = columns.firstX;
  for (size_t i = 0; i < columns.startY.size(); ++i) {
    // The first gap is skipped, since the first line's start is already in `firstX`.
    if (i > 0) x = static_cast<uint8_t>(x + columns.startGaps[i]);
    auto& points = variant.lines.segment.emplace_back().point;
    points.push_back({x, columns.startY[i]});
    for (Point step;;) {
      // Running out of bytes inside a line is an error; only its (0, 0) may end it.
      if (!steps.ReadInto(step.x, step.y)) return std::nullopt;
      if (step == Point{}) break;
      // Addition modulo 256 undoes the signed step: 254 stands for −2, and 12 + 254 = 266 becomes
      // 10.
      points.push_back(
          {static_cast<uint8_t>(points.back().x + step.x), static_cast<uint8_t>(points.back().y + step.y)});
    }
  }
  // With the count of lines used up, whatever is left in the stream can only be gaps, so no length
  // is stored for them.
  for (size_t index = 0; const auto gap = steps.ReadU8();) {
    index += *gap;
    if (*gap > kMaxDeletedGap || index > UINT16_MAX) return std::nullopt;
    variant.deleted.push_back(static_cast<uint16_t>(index));
  }
  return variant;
}

bool WriteColumns(ByteWriter& out, const LineColumns& columns) {
  size_t code = 0;
  BitString steps = EncodeSymbols(kStepCodes[code], columns.steps);
  for (size_t other = 1; other < kStepCodes.size(); ++other) {
    BitString rival = EncodeSymbols(kStepCodes[other], columns.steps);
    // Compares bytes, as those are what is written; on a tie the lower code stays.
    if (rival.bytes.size() >= steps.bytes.size()) continue;
    code = other;
    steps = std::move(rival);
  }
  if (steps.bitCount > kMaxStepBits) return false;

  const BitString starts = EncodeSymbols(kStartCode, columns.startGaps);
  WriteShortCount(out, columns.startY.size());
  // Code 1 with 100 bits of steps is stored as 16384 + 100 = 16484. `ReadColumns` must read the
  // fields and the three blocks in just this order.
  out.Write(columns.firstX, static_cast<uint16_t>(code << kStepCodeShift | steps.bitCount),
            static_cast<uint16_t>(starts.bitCount));
  out.WriteBytes(steps.bytes);
  out.WriteBytes(starts.bytes);
  out.WriteBytes(columns.startY);
  return true;
}

std::optional<LineColumns> ReadColumns(ByteReader& in) {
  const auto count = ReadShortCount(in);
  uint8_t firstX = 0;
  uint16_t stepWord = 0;
  uint16_t startBits = 0;
  if (!count || !in.ReadInto(firstX, stepWord, startBits)) return std::nullopt;

  // The two bits can also hold 3, for which there is no table; it is read as the last code, 2.
  const size_t code = std::min<size_t>(stepWord >> kStepCodeShift, kStepCodes.size() - 1);
  auto steps = ReadSymbols(in, kStepCodes[code], stepWord & kMaxStepBits);
  auto gaps = ReadSymbols(in, kStartCode, startBits);
  const auto startY = in.Map(*count);
  if (!steps || !gaps || !startY) return std::nullopt;
  return LineColumns{firstX, std::move(*gaps), Bytes(startY->begin(), startY->end()), std::move(*steps)};
}

// The first variant page, the reference, holds the form and the size for all pages after it.

class Packer : public PageConverter {
 public:
  bool Convert(PageType type, ByteReader& in, ByteWriter& out) override {
    if (type == PageType::kVariant) return PackVariant(in, out);
    // Without a reference page before it the mask is refused, as the packed stream would not yet
    // hold the form and size needed to restore it.
    if (type == PageType::kMask) return referenceOrder_ && PackCornerMarker(in, out);
    if (type != PageType::kLine) return CopyBody(in, out);
    const auto page = ReadStruct<LinePage>(in, ignored_);
    return referenceOrder_ && page && WriteShortOutline(out, page->linelist);
  }

 private:
  bool PackVariant(ByteReader& in, ByteWriter& out) {
    constexpr FormatTag kTagOfShortForm = FormatTag::kHB;
    const auto variant = ReadVariant(in, kTagOfShortForm, ignored_);
    auto order = variant ? OrderLines(variant->lines) : std::nullopt;
    auto columns = order ? SplitLines(variant->lines, *order) : std::nullopt;
    if (!columns) return false;

    // Later pages store the lines they add and which reference lines they delete; form and size
    // are not repeated.
    if (referenceOrder_) {
      return AppendDeletedGaps(variant->deleted, *referenceOrder_, columns->steps) &&
             WriteColumns(out, *columns);
    }
    // Kept for the pages that follow, whose deleted indices must be translated to the sorted order
    // that unpacking will produce.
    referenceOrder_ = std::move(order);
    out.Write(variant->lines.attr);
    return WriteByteSize(out, variant->lines.size) && WriteColumns(out, *columns);
  }

  std::optional<EngineVector<size_t>> referenceOrder_;
  ErrorRecord ignored_;
};

class Unpacker : public PageConverter {
 public:
  bool Convert(PageType type, ByteReader& in, ByteWriter& out) override {
    if (type == PageType::kVariant) return RestoreVariant(in, out);
    if (type == PageType::kMask) return size_ && RestoreCornerMask(attr_, *size_, in, out);
    if (type == PageType::kLine) return size_ && RestoreOutline(attr_, *size_, in, out);
    return CopyBody(in, out);
  }

 private:
  bool RestoreVariant(ByteReader& in, ByteWriter& out) {
    // Has to be settled before the size is read, because a size already present is what marks a
    // later page.
    const bool isReference = !size_;
    if (isReference) {
      // The high byte of the form is the template's flag byte.
      attr_ = static_cast<SegmentForm>(in.ReadU16().value_or(0) & UINT8_MAX);
      size_ = ReadByteSize(in);
    }
    const auto columns = ReadColumns(in);
    auto variant = columns ? JoinLines(*columns) : std::nullopt;
    // A reference has nothing before it to delete from, so deleted indices in it mean a damaged
    // stream. A header cut short is caught here too, through the absent size.
    if (!size_ || !variant || (isReference && !variant->deleted.empty())) return false;
    variant->lines.attr = attr_;
    variant->lines.size = *size_;
    return static_cast<bool>(WriteVariant(out, *variant, ignored_));
  }

  SegmentForm attr_ = SegmentForm::kNone;
  std::optional<ListSize> size_;
  ErrorRecord ignored_;
};

}  // namespace

std::optional<Bytes> PackPageStreamA(ByteView stream, ErrorRecord& error) {
  // The same bound holds for the input and for the packed result.
  if (stream.size() > kMaxFormASize) return Fail(kPackFile, ErrorCode::kInvalidArgument, error);
  Packer packer;
  return ConvertPages(stream, packer, kMaxFormASize, kPackFile, error);
}

std::optional<Bytes> UnpackPageStreamA(ByteView stream, size_t capacity, ErrorRecord& error) {
  // A fresh converter for each stream, so that no reference carries over from another one; the
  // size of the result is bounded by the caller's capacity.
  Unpacker unpacker;
  return ConvertPages(stream, unpacker, capacity, kUnpackFile, error);
}

}  // namespace kel
