#include "template/direction_nibbles.h"

#include <algorithm>

namespace kel {
namespace {

constexpr SourceFile kFile{27};

constexpr int kRepeatBit = 8;
constexpr int kRepeatMask = 7;
constexpr size_t kMaxRunRepeats = 8;
constexpr size_t kMaxPatternRepeats = 16;
constexpr size_t kMaxPeriod = 4;

/// `period` directions that occur `count` further times.
struct Repeat {
  size_t period = 1;
  size_t count = 0;
  bool isPattern = false;

  size_t Coverage() const { return period * (count + 1); }
};

size_t CountRepeats(ByteView directions, size_t period, size_t limit) {
  size_t count = 0;
  while (count < limit && (count + 2) * period <= directions.size() &&
         std::ranges::equal(directions.first(period), directions.subspan((count + 1) * period, period))) {
    ++count;
  }
  return count;
}

/// A tie goes to the run, then to the shorter pattern.
Repeat FindDirectionRepeat(ByteView directions) {
  Repeat best{.count = CountRepeats(directions, 1, kMaxRunRepeats)};
  for (size_t period = 1; period <= kMaxPeriod; ++period) {
    const Repeat pattern{period, CountRepeats(directions, period, kMaxPatternRepeats), true};
    if (pattern.count > 0 && pattern.Coverage() > best.Coverage()) best = pattern;
  }
  return best;
}

/// The first nibble holds the low three bits of count − 1; a pattern's second holds period − 1 and the top
/// bit.
void AppendRepeatCode(const Repeat& repeat, NibbleString& nibbles) {
  const auto count = static_cast<int>(repeat.count - 1);
  nibbles.Append(kRepeatBit | (count & kRepeatMask));
  if (repeat.isPattern) nibbles.Append(kRepeatBit | static_cast<int>(repeat.period - 1) << 1 | count >> 3);
}

Repeat ParseRepeatCode(size_t first, std::optional<size_t> second) {
  const size_t count = (first & kRepeatMask) + 1;
  if (!second) return {.count = count};
  return {((*second & kRepeatMask) >> 1) + 1, count + ((*second & 1) << 3), true};
}

template <typename OnDirection, typename OnRepeat>
void ParseNibbles(ByteView bytes, size_t nibbleCount, OnDirection onDirection, OnRepeat onRepeat) {
  for (size_t i = 0; i < nibbleCount; ++i) {
    const uint8_t nibble = NibbleAt(bytes, i);
    if (nibble < kRepeatBit) {
      onDirection(nibble);
    } else if (i + 1 < nibbleCount && NibbleAt(bytes, i + 1) >= kRepeatBit) {
      onRepeat(ParseRepeatCode(nibble, NibbleAt(bytes, ++i)));
    } else {
      onRepeat(ParseRepeatCode(nibble, std::nullopt));
    }
  }
}

}  // namespace

NibbleString EncodeDirectionNibbles(ByteView directions) {
  NibbleString nibbles;
  nibbles.bytes.reserve(NibbleBytes(directions.size()));
  while (!directions.empty()) {
    const Repeat repeat = FindDirectionRepeat(directions);
    for (const uint8_t direction : directions.first(repeat.period)) nibbles.Append(direction);
    if (repeat.count > 0) AppendRepeatCode(repeat, nibbles);
    directions = directions.subspan(repeat.Coverage());
  }
  return nibbles;
}

std::optional<Bytes> DecodeDirectionNibbles(ByteView bytes, size_t nibbleCount, size_t maxDirections,
                                            ErrorRecord& error) {
  size_t count = 0;
  bool valid = true;
  const auto measureRepeat = [&](const Repeat& repeat) {
    valid = valid && repeat.period <= count;
    count += repeat.period * repeat.count;
  };
  ParseNibbles(
      bytes, nibbleCount, [&](uint8_t /*direction*/) { ++count; }, measureRepeat);
  if (!valid || count > maxDirections) return Fail(kFile, ErrorCode::kNotPossible, error);

  Bytes directions(count);
  uint8_t* next = directions.data();
  const auto expandRepeat = [&](const Repeat& repeat) {
    for (size_t left = repeat.period * repeat.count; left > 0; --left, ++next) {
      *next = *(next - repeat.period);
    }
  };
  ParseNibbles(
      bytes, nibbleCount, [&](uint8_t direction) { *next++ = direction; }, expandRepeat);
  return directions;
}

}  // namespace kel
