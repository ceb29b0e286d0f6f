/*
 * Converts lists of points into chains, each a start point and a row of direction numbers, and
 * moves chains to and from bytes. There are two forms: the newer keeps the resolution and at most
 * 255 directions per chain, while the old one doubles the coordinates and keeps veins and outlines
 * in one list, told apart by a bit in `val`. Writing packs the directions into nibbles and reading
 * unpacks them. Readers return `kNothing` for input that ends too early and `kFailed` for a chain
 * that breaks a limit.
 */
#include "template/chain_code.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <utility>

#include "template/direction_nibbles.h"

namespace kel {
namespace {

// Failures while reading or writing bytes name the first of these, failures while converting the
// second.
constexpr SourceFile kBodyFile{27};
constexpr SourceFile kConversionFile{30};

constexpr size_t kMaxWordCount = std::numeric_limits<uint16_t>::max();
constexpr size_t kMaxChainDirections = std::numeric_limits<uint8_t>::max();
// Lies just above the low byte, so that an old chain's `val` can carry the role next to an
// eight-bit value: 3 becomes 0x103 for an outline.
constexpr int kOutlineBit = 0x100;

struct Step {
  int dx = 0;
  int dy = 0;

  friend constexpr bool operator==(Step, Step) = default;
};

// The index is the direction number that gets stored, so the order is part of the format. With y
// growing downwards it turns counterclockwise from +x, and d and (d + 4) % 8 are opposites.
constexpr std::array<Step, 8> kSteps{{{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

std::optional<Point> ToPoint(int x, int y) {
  if (!std::in_range<uint8_t>(x) || !std::in_range<uint8_t>(y)) return std::nullopt;
  return Point{static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
}

/// The direction of every step, each `repeats` times.
std::optional<Bytes> PointsToDirections(std::span<const Point> points, size_t repeats, ErrorRecord& error) {
  Bytes directions;
  directions.reserve(points.size() * repeats);
  for (size_t i = 1; i < points.size(); ++i) {
    // Neighbouring points must differ by one step: a repeated point gives (0, 0), which is no
    // direction, and fails just as a gap does. The subtraction is done in `int`, so negative steps
    // come out right.
    const auto step =
        std::ranges::find(kSteps, Step{points[i].x - points[i - 1].x, points[i].y - points[i - 1].y});
    if (step == kSteps.end()) return Fail(kConversionFile, ErrorCode::kNotPossible, error);
    directions.insert(directions.end(), repeats, static_cast<uint8_t>(step - kSteps.begin()));
  }
  return directions;
}

/// Walks the directions from (x, y) and lists the distinct points passed, at 1 / `Scale` of the resolution.
template <int Scale>
std::optional<EngineVector<Point>> DirectionsToPoints(int x, int y, ByteView directions, ErrorRecord& error) {
  EngineVector<Point> points;
  points.reserve(directions.size() / Scale + 1);
  // The point is checked before the end test, so the start and the last point are both listed and
  // both must fit a byte. An empty row of directions gives one point.
  for (size_t i = 0;; ++i) {
    const auto point = ToPoint(x / Scale, y / Scale);
    if (!point) break;
    // At scale 2, directions 0 0 from (6, 8) pass x = 6, 7, 8, which halve to 3, 3, 4, so the
    // repeat is dropped. Directions 1 1 from there list three points: (3, 4), (3, 3) and (4, 3).
    if (Scale == 1 || points.empty() || *point != points.back()) points.push_back(*point);
    if (i == directions.size()) return points;
    if (directions[i] >= kSteps.size()) break;
    x += kSteps[directions[i]].dx;
    y += kSteps[directions[i]].dy;
  }
  return Fail(kConversionFile, ErrorCode::kNotPossible, error);
}

/// No repeat code is longer than what it replaces, so the nibble count fits wherever the direction count
/// does.
Status WriteDirections(ByteWriter& out, ByteView directions, size_t maxDirections, ErrorRecord& error) {
  if (directions.size() > maxDirections) return Fail(kBodyFile, ErrorCode::kNotPossible, error);
  const NibbleString nibbles = EncodeDirectionNibbles(directions);
  out.Write(static_cast<uint16_t>(nibbles.count));
  out.WriteBytes(nibbles.bytes);
  return kOk;
}

Outcome<Bytes> ReadDirections(ByteReader& in, size_t maxNibbles, size_t maxDirections, ErrorRecord& error) {
  // The nibble count is held against its limit before any bytes are taken. The decoder gets a
  // limit of its own, because a repeat code can stand for more directions than it has nibbles.
  const auto nibbleCount = in.ReadU16();
  if (nibbleCount && *nibbleCount > maxNibbles) return Fail(kBodyFile, ErrorCode::kNotPossible, error);
  const auto bytes = nibbleCount ? in.Map(NibbleBytes(*nibbleCount)) : std::nullopt;
  if (!bytes) return kNothing;
  auto directions = DecodeDirectionNibbles(*bytes, *nibbleCount, maxDirections, error);
  if (!directions) return kFailed;
  return std::move(*directions);
}

void DumpChain(std::FILE& out, int index, int x0, int y0, int val, ByteView directions) {
  std::fprintf(&out, " %d : x0 %d %d, val %d, len %d, list", index, x0, y0, val,
               static_cast<int>(directions.size()));
  for (const uint8_t direction : directions) std::fprintf(&out, " %d", direction);
  std::fputs("\n", &out);
}

}  // namespace

std::optional<ChainCode> SegmentListToChainCode(const SegmentList& lines, ErrorRecord& error) {
  const StageScope stage(kConversionFile, error);
  if (lines.attr != SegmentForm::kDense) return Fail(kConversionFile, ErrorCode::kInvalidArgument, error);
  ChainCode code{.size = lines.size, .offset = lines.offset};
  code.chains.reserve(lines.segment.size());
  for (const Segment& segment : lines.segment) {
    // Consecutive chains of one segment share a point.
    for (std::span<const Point> rest = segment.point; !rest.empty();
         rest = rest.subspan(kMaxChainDirections)) {
      // 256 points make 255 directions. A segment of 300 points gives a chain over points 0 to 255
      // and one over 255 to 299, with 255 + 44 = 299 steps in all.
      const auto chain = rest.first(std::min(rest.size(), kMaxChainDirections + 1));
      auto directions = PointsToDirections(chain, 1, error);
      if (!directions) return kFailed;
      code.chains.push_back({chain.front(), segment.val, std::move(*directions)});
      // Without this, the last point would start another chain of its own when exactly 256 points
      // are left. A segment of one point still gives a chain without directions.
      if (chain.size() == rest.size()) break;
    }
  }
  return code;
}

std::optional<SegmentList> ChainCodeToSegmentList(const ChainCode& code, ErrorRecord& error) {
  const StageScope stage(kConversionFile, error);
  if (code.chains.size() > kMaxWordCount) return Fail(kConversionFile, ErrorCode::kNotPossible, error);
  SegmentList lines{.attr = SegmentForm::kDense, .size = code.size, .offset = code.offset};
  lines.segment.reserve(code.chains.size());
  // Each chain becomes a segment of its own. Parts of a longer segment are not joined again, and
  // the point that they share appears in both.
  for (const ChainRecord& chain : code.chains) {
    auto points = DirectionsToPoints<1>(chain.start.x, chain.start.y, chain.directions, error);
    if (!points) return kFailed;
    lines.segment.push_back({chain.val, std::move(*points)});
  }
  return lines;
}

Status SegmentListToOldChainCode(const SegmentList& lines, OldChainRole role, OldChainCode& code,
                                 ErrorRecord& error) {
  const StageScope stage(kConversionFile, error);
  // The vein role starts `code` afresh, while the outline role adds to what it holds. Veins
  // therefore have to be converted first, or the outlines are lost. The offset of `lines` is not
  // carried over.
  if (role == OldChainRole::kVein) {
    code = {.sizex = static_cast<uint16_t>(2 * lines.size.width),
            .sizey = static_cast<uint16_t>(2 * lines.size.height)};
  }
  const int roleBit = role == OldChainRole::kOutline ? kOutlineBit : 0;
  for (const Segment& segment : lines.segment) {
    if (segment.point.empty()) continue;
    // Each step is doubled to match the doubled coordinates: (3, 4) to (4, 4) becomes a start of
    // (6, 8) with directions 0 0. The word-sized limit thus allows 32767 steps per segment.
    auto directions = PointsToDirections(segment.point, 2, error);
    if (!directions) return kFailed;
    if (directions->size() > kMaxWordCount) {
      code = {};
      return Fail(kConversionFile, ErrorCode::kNotPossible, error);
    }
    code.chains.push_back({.x0 = static_cast<int16_t>(2 * segment.point.front().x),
                           .y0 = static_cast<int16_t>(2 * segment.point.front().y),
                           .val = static_cast<int16_t>(segment.val | roleBit),
                           .directions = std::move(*directions)});
  }
  return kOk;
}

std::optional<SegmentList> OldChainCodeToSegmentList(const OldChainCode& code, OldChainRole role,
                                                     ErrorRecord& error) {
  const StageScope stage(kConversionFile, error);
  SegmentList lines{.attr = SegmentForm::kDense,
                    .size = {static_cast<uint16_t>(code.sizex / 2), static_cast<uint16_t>(code.sizey / 2)}};
  for (const OldChainRecord& chain : code.chains) {
    if (((chain.val & kOutlineBit) != 0) != (role == OldChainRole::kOutline)) continue;
    // A chain of n directions can pass n + 1 points, so 65535 directions are already too many.
    // Only segments of the wanted role count towards the other limit.
    if (lines.segment.size() == kMaxWordCount || chain.directions.size() >= kMaxWordCount) {
      return Fail(kConversionFile, ErrorCode::kNotPossible, error);
    }
    auto points = DirectionsToPoints<2>(chain.x0, chain.y0, chain.directions, error);
    if (!points) return kFailed;
    // The cast drops the outline bit: 0x103 becomes 3 again.
    lines.segment.push_back({static_cast<uint8_t>(chain.val), std::move(*points)});
  }
  return lines;
}

Status WriteChainCode(ByteWriter& out, const ChainCode& code, ErrorRecord& error) {
  const StageScope stage(kBodyFile, error);
  out.Write(code.size.width, code.size.height, code.offset.x, code.offset.y,
            static_cast<uint32_t>(code.chains.size()));
  for (const ChainRecord& chain : code.chains) {
    out.Write(chain.start.x, chain.start.y, chain.val);
    // A failure here leaves the header and the earlier chains in `out`.
    if (!WriteDirections(out, chain.directions, kMaxChainDirections, error)) return kFailed;
  }
  return kOk;
}

Outcome<ChainCode> ReadChainCode(ByteReader& in, ErrorRecord& error) {
  // The stored nibble count is 16 bits wide, so this limit refuses nothing; a chain is still held
  // to 255 directions.
  return ReadChainCode(in, kMaxWordCount, error);
}

Outcome<ChainCode> ReadChainCode(ByteReader& in, size_t maxNibbles, ErrorRecord& error) {
  const StageScope stage(kBodyFile, error);
  constexpr size_t kLeastChainSize = 5;
  ChainCode code;
  uint32_t count = 0;
  if (!in.ReadInto(code.size.width, code.size.height, code.offset.x, code.offset.y, count)) return kNothing;
  // A chain takes at least x, y, `val` and a two-byte nibble count. Testing the count against the
  // bytes left keeps a bad one from making `resize` ask for a huge block: 100 bytes allow 20
  // chains at most.
  if (count > in.Remaining() / kLeastChainSize) return kNothing;
  code.chains.resize(count);
  for (ChainRecord& chain : code.chains) {
    if (!in.ReadInto(chain.start.x, chain.start.y, chain.val)) return kNothing;
    auto directions = ReadDirections(in, maxNibbles, kMaxChainDirections, error);
    if (!directions) return directions.Reason();
    chain.directions = std::move(*directions);
  }
  return code;
}

Status WriteOldChainCode(ByteWriter& out, const OldChainCode& code, ErrorRecord& error) {
  const StageScope stage(kBodyFile, error);
  // The chain count is stored in 16 bits here, so a larger one has to be refused before the cast
  // cuts it.
  if (code.chains.size() > kMaxWordCount) return Fail(kBodyFile, ErrorCode::kNotPossible, error);
  out.Write(code.sizex, code.sizey, code.back, static_cast<uint16_t>(code.chains.size()));
  for (const OldChainRecord& chain : code.chains) {
    out.Write(chain.x0, chain.y0, chain.val);
    if (!WriteDirections(out, chain.directions, kMaxWordCount, error)) return kFailed;
  }
  return kOk;
}

Outcome<OldChainCode> ReadOldChainCode(ByteReader& in, ErrorRecord& error) {
  const StageScope stage(kBodyFile, error);
  // Three 16-bit values and the nibble count.
  constexpr size_t kLeastChainSize = 8;
  OldChainCode code;
  uint16_t count = 0;
  if (!in.ReadInto(code.sizex, code.sizey, code.back, count)) return kNothing;
  if (count > in.Remaining() / kLeastChainSize) return kNothing;
  code.chains.resize(count);
  for (OldChainRecord& chain : code.chains) {
    if (!in.ReadInto(chain.x0, chain.y0, chain.val)) return kNothing;
    auto directions = ReadDirections(in, kMaxWordCount, kMaxWordCount, error);
    if (!directions) return directions.Reason();
    chain.directions = std::move(*directions);
  }
  return code;
}

void DumpChainCode(std::FILE& out, const ChainCode& code) {
  std::fprintf(&out, "<<ChainCode>>\n num: %d\n", static_cast<int>(code.chains.size()));
  for (int index = 0; const ChainRecord& chain : code.chains) {
    DumpChain(out, index++, chain.start.x, chain.start.y, chain.val, chain.directions);
  }
}

void DumpOldChainCode(std::FILE& out, const OldChainCode& code) {
  std::fprintf(&out, "<<OldChainCode>>\nsizex: %d\nsizey: %d\nback: %d\n num: %d\n", code.sizex, code.sizey,
               code.back, static_cast<int>(code.chains.size()));
  for (int index = 0; const OldChainRecord& chain : code.chains) {
    // `val` is printed with its role bit, so an outline of value 3 shows as 259.
    DumpChain(out, index++, chain.x0, chain.y0, chain.val, chain.directions);
  }
}

}  // namespace kel
