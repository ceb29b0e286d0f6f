/*
 * Packs the chain-code and line pages of a template stream and restores them. ConvertPages is
 * given a Packer or an Unpacker, whose Convert picks the treatment by page type. SplitChains sorts
 * the chains and gathers like fields into columns for WriteColumns; ReadColumns and JoinChains
 * undo this. Line pages travel without their size, so both classes carry state from a chain-code
 * page to a later line page. Writer and reader must keep the same field order.
 */
#include "compaction/compact_form_b.h"

#include <array>
#include <utility>

#include "compaction/page_packing.h"
#include "template/chain_code.h"
#include "template/field_table.h"

namespace kel {
namespace {

constexpr SourceFile kPackFile{29};
constexpr SourceFile kUnpackFile{36};

constexpr int kEscape = CodeTier::kEscape;
constexpr int kInvalid = CodeTier::kInvalid;
constexpr uint8_t kLastDirection = 7;
constexpr size_t kMaxPackedNibbles = UINT8_MAX;

// An escape leads on to the next tier: a gap of 1 takes two bits, a gap of 4 takes 2 + 2 = 4, and
// a gap above 8 takes three escapes and then the raw byte.
constexpr std::array<CodeTier, 4> kStartCode{
    {{2, {0, 1, 2, kEscape}}, {2, {3, 4, 5, kEscape}}, {2, {6, 7, 8, kEscape}}, kRawByteTier}};
constexpr std::array<CodeTier, 1> kDirectionCode{{{3, {0, 1, 2, 3, 4, 5, 6, 7}}}};
// Directions from 0 to 7 differ by -7 to 7, and the tiers hold all 15 of these values, so no raw
// byte is needed. A turn of 0 takes two bits, a turn of 3 takes 2 + 2 + 2 + 3 = 9.
constexpr std::array<CodeTier, 4> kTurnCode{{{2, {0, -1, 1, kEscape}},
                                             {2, {-7, 2, 7, kEscape}},
                                             {2, {-6, -2, 6, kEscape}},
                                             {3, {-5, -4, -3, 3, 4, 5, kInvalid, kInvalid}}}};

/// The chains of a page, sorted and taken apart field by field.
struct ChainColumns {
  uint8_t firstX = 0;
  Bytes startGaps;        ///< From the second chain on.
  Bytes firstDirections;  ///< 0 for a chain without any.
  // Of all chains, end to end. A chain of n directions adds n - 1 turns, and an empty one adds
  // none, so only `directionCounts` can part them again.
  Bytes turns;
  Bytes directionCounts;
  Bytes startYAndValues;
};

ChainColumns SplitChains(std::span<const ChainRecord> chains) {
  Bytes startX;
  for (const ChainRecord& chain : chains) startX.push_back(chain.start.x);

  ChainColumns columns;
  std::optional<uint8_t> previousX;
  // One pass in this order fills all the columns, which keeps them in step. Chains visited at x 4,
  // 6 and 9 give `firstX` 4 and the gaps 2 and 3.
  for (const size_t index : OrderByStartX(startX)) {
    const auto& [start, val, directions] = chains[index];
    if (previousX) {
      columns.startGaps.push_back(static_cast<uint8_t>(start.x - *previousX));
    } else {
      columns.firstX = start.x;
    }
    previousX = start.x;
    columns.firstDirections.push_back(directions.empty() ? 0 : directions.front());
    for (size_t i = 1; i < directions.size(); ++i) {
      // Kept modulo 256: going from 3 to 2 gives 255, and JoinChains gets back 3 + 255 = 258,
      // which is 2 in a byte.
      columns.turns.push_back(static_cast<uint8_t>(directions[i] - directions[i - 1]));
    }
    columns.directionCounts.push_back(static_cast<uint8_t>(directions.size()));
    columns.startYAndValues.push_back(start.y);
    columns.startYAndValues.push_back(val);
  }
  return columns;
}

/// Empty unless the columns agree on the number of chains and of turns, and every direction is one.
std::optional<EngineVector<ChainRecord>> JoinChains(const ChainColumns& columns) {
  const size_t count = columns.directionCounts.size();
  // Zero chains are a case apart, because `count - 1` would wrap round for an unsigned 0.
  if (columns.firstDirections.size() != count || columns.startGaps.size() != (count == 0 ? 0 : count - 1)) {
    return std::nullopt;
  }
  EngineVector<ChainRecord> chains(count);
  ByteReader turns(columns.turns);
  uint8_t x = columns.firstX;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) x = static_cast<uint8_t>(x + columns.startGaps[i - 1]);
    chains[i] = {.start = {x, columns.startYAndValues[2 * i]}, .val = columns.startYAndValues[2 * i + 1]};
    Bytes& directions = chains[i].directions;
    // Fills all places with the first direction, and the loop overwrites those after the first. A
    // count of 0 drops the placeholder that SplitChains stored.
    directions.resize(columns.directionCounts[i], columns.firstDirections[i]);
    for (size_t step = 1; step < directions.size(); ++step) {
      const auto turn = turns.ReadU8();
      if (!turn) return std::nullopt;
      directions[step] = static_cast<uint8_t>(directions[step - 1] + *turn);
      // A sum below 0 wraps to a large byte, so one test catches both ends: direction 0 with a
      // turn of -1 gives 255.
      if (directions[step] > kLastDirection) return std::nullopt;
    }
  }
  if (turns.Remaining() != 0) return std::nullopt;
  return chains;
}

bool WriteColumns(ByteWriter& out, const ChainColumns& columns) {
  const std::array streams{EncodeSymbols(kStartCode, columns.startGaps),
                           EncodeSymbols(kDirectionCode, columns.firstDirections),
                           EncodeSymbols(kTurnCode, columns.turns)};
  WriteShortCount(out, columns.directionCounts.size());
  out.Write(columns.firstX);
  for (const BitString& stream : streams) {
    // The length field has 16 bits: 32768 turns of 0, at two bits each, make 65536 and do not fit.
    // The count and the first x are already in `out` by then, so after false the output is
    // incomplete.
    if (stream.bitCount > UINT16_MAX) return false;
    out.Write(static_cast<uint16_t>(stream.bitCount));
  }
  for (const BitString& stream : streams) out.WriteBytes(stream.bytes);
  out.WriteBytes(columns.directionCounts);
  out.WriteBytes(columns.startYAndValues);
  return true;
}

std::optional<ChainColumns> ReadColumns(ByteReader& in) {
  const auto count = ReadShortCount(in);
  uint8_t firstX = 0;
  uint16_t startBits = 0;
  uint16_t directionBits = 0;
  uint16_t turnBits = 0;
  if (!count || !in.ReadInto(firstX, startBits, directionBits, turnBits)) return std::nullopt;

  // The lengths read above tell where each bit string stops, so these reads must follow the order
  // in which WriteColumns wrote them.
  auto gaps = ReadSymbols(in, kStartCode, startBits);
  auto directions = ReadSymbols(in, kDirectionCode, directionBits);
  auto turns = ReadSymbols(in, kTurnCode, turnBits);
  const auto counts = in.Map(*count);
  const auto pairs = in.Map(2 * *count);
  if (!gaps || !directions || !turns || !counts || !pairs) return std::nullopt;
  return ChainColumns{firstX,
                      std::move(*gaps),
                      std::move(*directions),
                      std::move(*turns),
                      Bytes(counts->begin(), counts->end()),
                      Bytes(pairs->begin(), pairs->end())};
}

class Packer : public PageConverter {
 public:
  bool Convert(PageType type, ByteReader& in, ByteWriter& out) override {
    if (type == PageType::kChainCode) return PackChains(in, out);
    if (type == PageType::kLine) return ShortenOutline(in, out);
    return CopyBody(in, out);
  }

 private:
  bool PackChains(ByteReader& in, ByteWriter& out) {
    sizeKnown_ = true;
    // The packed form chooses the run codes anew, and takes no chain of more than 255 nibbles, however few
    // directions they stand for.
    const auto code = ReadChainCode(in, kMaxPackedNibbles, ignored_);
    return code && WriteByteSize(out, code->size) && WriteColumns(out, SplitChains(code->chains));
  }

  bool ShortenOutline(ByteReader& in, ByteWriter& out) {
    const auto page = ReadStruct<LinePage>(in, ignored_);
    // Without an earlier chain-code page the Unpacker would have no size for this page and would
    // reject it, so packing fails here already.
    if (!page || !sizeKnown_) return false;
    out.Write(page->linelist.attr);
    return WriteShortOutline(out, page->linelist);
  }

  bool sizeKnown_ = false;  // A line page gets its size back from the chain-code page before it.
  ErrorRecord ignored_;
};

class Unpacker : public PageConverter {
 public:
  bool Convert(PageType type, ByteReader& in, ByteWriter& out) override {
    if (type == PageType::kChainCode) return RestoreChains(in, out);
    if (type != PageType::kLine) return CopyBody(in, out);
    const auto attr = in.Read<SegmentForm>();
    return attr && size_ && RestoreOutline(*attr, *size_, in, out);
  }

 private:
  bool RestoreChains(ByteReader& in, ByteWriter& out) {
    // Replaced at each chain-code page. If the size cannot be read, `size_` is left empty and the
    // page fails below.
    size_ = ReadByteSize(in);
    const auto columns = ReadColumns(in);
    auto chains = columns ? JoinChains(*columns) : std::nullopt;
    return size_ && chains && WriteChainCode(out, {.size = *size_, .chains = std::move(*chains)}, ignored_);
  }

  std::optional<ListSize> size_;  // Of the last chain-code page.
  ErrorRecord ignored_;
};

}  // namespace

std::optional<Bytes> PackPageStreamB(ByteView stream, size_t capacity, ErrorRecord& error) {
  // A new Packer per stream, so that a chain-code page of one stream cannot count for a line page
  // of the next.
  Packer packer;
  return ConvertPages(stream, packer, capacity, kPackFile, error);
}

std::optional<Bytes> UnpackPageStreamB(ByteView stream, size_t capacity, ErrorRecord& error) {
  Unpacker unpacker;
  return ConvertPages(stream, unpacker, capacity, kUnpackFile, error);
}

}  // namespace kel
