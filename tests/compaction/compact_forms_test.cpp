#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "../template/stream_builder.h"
#include "compaction/compact_form_a.h"
#include "compaction/compact_form_b.h"
#include "support/sample_template.h"
#include "support/synthetic_palm.h"

namespace kel::test {
namespace {

constexpr size_t kRoom = 4096;

/// A text of '0' and '1' as bytes, most significant bit first. Spaces only separate the code words.
Bytes Bits(std::string_view text) {
  Bytes bytes;
  for (int count = 0; const char bit : text) {
    if (bit == ' ') continue;
    if (count % 8 == 0) bytes.push_back(0);
    if (bit == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> count % 8);
    ++count;
  }
  return bytes;
}

std::multiset<std::vector<int>> LineSet(const SegmentList& lines) {
  std::multiset<std::vector<int>> set;
  for (const Segment& line : lines.segment) {
    std::vector<int> numbers{line.val};
    for (const Point point : line.point) numbers.push_back(point.x << 8 | point.y);
    set.insert(numbers);
  }
  return set;
}

FeatureSet Decode(ByteView stream) {
  ErrorRecord error;
  const auto features = DecodeFeatureSet(stream, error);
  EXPECT_TRUE(features);
  return features ? *features : FeatureSet{};
}

Bytes WriteVariantPage(const SegmentList& lines, EngineVector<uint16_t> deleted = {}) {
  ByteWriter out;
  ErrorRecord error;
  EXPECT_TRUE(WritePage(out, VeinPage{.stored = Variant{lines, std::move(deleted)}}, error));
  return out.Take();
}

SegmentList Polylines(EngineVector<Segment> lines, ListSize size = {16, 12}) {
  return {.attr = SegmentForm::kPolyline, .size = size, .segment = std::move(lines)};
}

Bytes MaskPageOf(int width, int height, const Bytes& points) {
  return Page(9, Join({Words({2, 2, 0, width, height, 0, 0, 1}),
                       {0},
                       Words({static_cast<int>(points.size() / 2)}),
                       points}));
}

template <typename Convert>
void ExpectFailure(Convert convert, int file, ErrorCode code) {
  ErrorRecord error;
  EXPECT_FALSE(convert(error));
  EXPECT_EQ(std::tuple(error.file, error.code), std::tuple(static_cast<SourceFile>(file), code));
}

// ---- Form B ----

// (3, 4): directions 7 0 3 3; (3, 9): a single point; (20, 1): directions 2 1.
const Bytes kPlainChains = Page(
    5,
    Join(
        {Words({32, 12, 0, 0, 3, 0}), {3, 4, 9, 4, 0, 0x07, 0x83}, {3, 9, 8, 0, 0}, {20, 1, 7, 2, 0, 0x12}}));

Bytes PackedChains(std::string_view turns = "1100 111111011 00 01", int turnBits = 17) {
  return Page(5, Join({{32, 12, 3, 3},
                       Words({16, 9, turnBits}),
                       Bits("00 111111 00010001"),
                       Bits("111 000 010"),
                       Bits(turns),
                       {4, 0, 2},
                       {4, 9, 9, 8, 1, 7}}));
}

TEST(CompactFormB, MatchesAHandPackedStream) {
  const Bytes outline = Page(2, Join({Words({2, 0x8318, 32, 12, 0, 0, 1}), {1, 2, 0, 0, 0, 2, 0}}));
  const Bytes plain = Join({Tag(), kPlainChains, outline, CaptureInfoPage()});
  const Bytes packed = Join(
      {Tag(), PackedChains(), Page(2, Join({Words({2, 0x8318}), {1, 1, 2, 0, 0, 2, 0}})), CaptureInfoPage()});
  ErrorRecord error;
  EXPECT_EQ(UnpackPageStreamB(packed, plain.size(), error), plain);
  EXPECT_EQ(PackPageStreamB(plain, kRoom, error), packed);
  ExpectFailure([&](ErrorRecord& e) { return UnpackPageStreamB(packed, plain.size() - 1, e); }, 36,
                ErrorCode::kInvalidArgument);
}

TEST(CompactFormB, KeepsTheSetOfChainsAndMarksTheFlagWord) {
  Random random(1);
  for (const auto& [count, longest] : {std::pair{0, 1}, {1, 256}, {50, 60}, {254, 4}, {255, 4}, {300, 4}}) {
    SCOPED_TRACE(count);
    FeatureSet features = SampleFeatures(random, 1);
    features.veins[0] = RandomLines(random, count, 1, longest);
    ErrorRecord error;
    const Bytes packed = PackPageStreamB(Serialise(features), kRoom, error).value();
    const FeatureSet restored = Decode(UnpackPageStreamB(packed, kRoom, error).value());
    EXPECT_EQ(LineSet(restored.veins.at(0)), LineSet(features.veins[0]));
    EXPECT_EQ(restored.outlines.at(0).dnum, kSampleFlagWord | 0x8100);
    EXPECT_EQ(restored.outlines[0].segment, Decode(Serialise(features)).outlines.at(0).segment);
  }
}

TEST(CompactFormB, OrdersEqualStartsAsTheExchangeSortDoes) {
  // Start x 5, 5, 1: the first exchange carries the first chain behind the second.
  const auto page = [](const Bytes& chains) {
    return Join({Tag(), Page(5, Join({Words({16, 12, 0, 0, 3, 0}), chains}))});
  };
  ErrorRecord error;
  const Bytes packed =
      PackPageStreamB(page({5, 1, 0, 0, 0, 5, 2, 0, 0, 0, 1, 3, 0, 0, 0}), kRoom, error).value();
  EXPECT_EQ(UnpackPageStreamB(packed, kRoom, error), page({1, 3, 0, 0, 0, 5, 2, 0, 0, 0, 5, 1, 0, 0, 0}));
}

TEST(CompactFormB, RefusesWhatItCannotCarry) {
  const Bytes longPolyline = Page(2, Join({Words({2, 0, 16, 12, 0, 0, 1}), {0}, Words({256}), Bytes(512)}));
  // Direction 0, then 128 codes that repeat it once each: 257 nibbles for 129 directions.
  const Bytes manyNibbles =
      Page(5, Join({Words({16, 12, 0, 0, 1, 0}), {3, 4, 9}, Words({257}), {0x80}, Bytes(127, 0x88), {0x08}}));
  for (const Bytes& pages :
       {Page(5, Words({256, 12, 0, 0, 0, 0})), Join({ChainPage(), longPolyline}), OutlinePage(),
        Page(5, Words({16, 12, 0, 0, 1, 0})), Words({0x5001}), Words({0xF009, 0}), manyNibbles}) {
    ExpectFailure(
        [&](ErrorRecord& e) {
          return PackPageStreamB(Join({Tag(), pages}), kRoom, e);
        },
        29, ErrorCode::kNotPossible);
  }
}

TEST(CompactFormB, TakesChainsOfAtMost255NibblesHoweverFewDirectionsTheyHold) {
  // Direction 0, then codes 8: each pair repeats it once, and so does a last single one.
  const auto page = [](int nibbles) {
    return Join({Tag(), Page(5, Join({Words({16, 12, 0, 0, 1, 0}),
                                      {3, 4, 9},
                                      Words({nibbles}),
                                      {0x80},
                                      Bytes((nibbles - 2) / 2, 0x88),
                                      nibbles % 2 == 1 ? Bytes{0x08} : Bytes{}}))});
  };
  ErrorRecord error;
  const auto packed = PackPageStreamB(page(255), kRoom, error);
  ASSERT_TRUE(packed);
  // The page ends with the chain's direction count, start y and val.
  EXPECT_EQ((*packed)[packed->size() - 3], 128);
  for (const int nibbles : {256, 257}) {
    ExpectFailure([&](ErrorRecord& e) { return PackPageStreamB(page(nibbles), kRoom, e); }, 29,
                  ErrorCode::kNotPossible);
  }
}

TEST(CompactFormB, RefusesInconsistentData) {
  for (const Bytes& page : {
           PackedChains("1100 111111011 00", 15),        // a turn too few
           PackedChains("1100 111111011 00 01 00", 19),  // a turn too many
           PackedChains("1100 111111110 00 01"),         // no such code word
           PackedChains("1100 111111011 00 11"),         // an unfinished code word
           PackedChains("1101 111111011 00 01"),         // direction 9
           PackedChains("1100", 60000),                  // more bits than the page has
           Page(2, Join({Words({2, 0x8318}), {0}})),     // no size to restore
       }) {
    ExpectFailure(
        [&](ErrorRecord& e) {
          return UnpackPageStreamB(Join({Tag(), page}), kRoom, e);
        },
        36, ErrorCode::kNotPossible);
  }
}

// ---- Form A ----

// Reference: (2, 3) by (4, -1); (11, 5) by (20, 0). Steps in the second code, which saves a byte here.
Bytes PackedReference(int flagByte = 0) {
  return Page(8, Join({{2, static_cast<uint8_t>(flagByte), 128, 128, 2, 2},
                       Words({1 << 14 | 41, 9}),
                       Bits("000 011 000 000 100 100  111111 00010100 100 100 100"),
                       Bits("000 111011"),
                       {3, 5}}));
}

TEST(CompactFormA, MatchesAHandPackedStream) {
  const Bytes plain = Join({
      Tag(),
      Page(8, Join({Words({2, 128, 128, 2}), {4, 2, 3, 0xF4, 0x44}, {4, 11, 5, 0x88, 0x04}, Words({0})})),
      Page(2, Join({Words({2, 0x8318, 128, 128, 0, 0, 1}), {1, 2, 0, 0, 0, 2, 0}})),
      MaskPageOf(128, 128, {88, 88, 127, 88, 127, 127, 88, 127, 88, 89}),
      Page(8, Join({Words({2, 128, 128, 1}), {4, 50, 60, 0xCC, 0xCC}, Words({1}), {1}})),
  });
  const auto packed = [](int flagByte) {
    const Bytes later =
        Join({{1, 50}, Words({2 << 14 | 21, 3}), Bits("000 000 000 000 100 100 101"), Bits("000"), {60}});
    return Join({Tag(), PackedReference(flagByte), Page(2, Join({Words({0x8318}), {1, 1, 2, 0, 0, 2, 0}})),
                 Page(9, {0x80 | 5 << 4 | 2}), Page(8, later)});
  };
  ErrorRecord error;
  EXPECT_EQ(UnpackPageStreamA(packed(1), plain.size(), error), plain);
  EXPECT_EQ(PackPageStreamA(plain, error), packed(0));
  ExpectFailure([&](ErrorRecord& e) { return UnpackPageStreamA(packed(1), plain.size() - 1, e); }, 35,
                ErrorCode::kInvalidArgument);
}

TEST(CompactFormA, KeepsTheDecodedPointsOfPagesThatDeleteDifferentLines) {
  Random random(2);
  const auto lines = [&](int count) {
    SegmentList list = Polylines({}, {128, 128});
    while (std::ssize(list.segment) < count) {
      // Few distinct start columns, so that the order of equal ones matters.
      Point point{static_cast<uint8_t>(random.Int(40, 50)), static_cast<uint8_t>(random.Int(45, 80))};
      auto& points = list.segment.emplace_back().point;
      for (int left = random.Int(1, 4); left > 0; --left) {
        points.push_back(point);
        point = {static_cast<uint8_t>(point.x + random.Int(1, 14)),
                 static_cast<uint8_t>(point.y + random.Int(-14, 14))};
      }
    }
    return list;
  };
  const Bytes plain =
      Join({Tag(), WriteVariantPage(lines(40)), OutlinePage(), WriteVariantPage(lines(9), {0, 3, 5, 39}),
            WriteVariantPage(lines(0), {1, 3, 20, 21, 22})});
  ErrorRecord error;
  const FeatureSet before = Decode(plain);
  const FeatureSet after =
      Decode(UnpackPageStreamA(PackPageStreamA(plain, error).value(), kRoom, error).value());
  ASSERT_EQ(after.veins.size(), 3U);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(LineSet(after.veins[i]), LineSet(before.veins[i])) << i;
}

TEST(CompactFormA, ReadsBackEveryStepAndTheCountsAroundTheLongForm) {
  const auto expectReadBack = [](const Bytes& pages) {
    const Bytes plain = Join({Tag(), pages});
    ErrorRecord error;
    EXPECT_EQ(UnpackPageStreamA(PackPageStreamA(plain, error).value(), kRoom, error), plain);
  };
  // The run of equal steps decides which of the three codes is chosen.
  for (const int usual : {-3, 4, -4}) {
    for (int step = -128; step <= 127; ++step) {
      SCOPED_TRACE(testing::Message() << usual << ", " << step);
      Segment line;
      for (int i = -20; i <= 0; ++i)
        line.point.push_back({uint8_t(128 + usual * i), uint8_t(128 + usual * i)});
      line.point.push_back({uint8_t(128 + step), 129});
      expectReadBack(WriteVariantPage(Polylines({line})));
    }
  }
  for (const int count : {0, 254, 255, 256}) {
    SCOPED_TRACE(count);
    SegmentList dots = Polylines({});
    for (int x = 0; x < count; ++x) dots.segment.push_back({.point = {{uint8_t(x), 7}}});
    EngineVector<uint16_t> deleted;
    if (count > 0) deleted = {1, uint16_t(count - 1)};
    expectReadBack(Join({WriteVariantPage(dots), WriteVariantPage(Polylines({}), deleted)}));
  }
}

TEST(CompactFormA, AStepStreamMustStayBelow16384Bits) {
  // In the best code, there and back by (7, 7) takes 40 bits; the end of the line and (1, 1) take 6, (1,
  // 7) 9.
  const auto pack = [](std::initializer_list<Point> tail) {
    Segment line{.point = {{0, 0}}};
    for (int trip = 0; trip < 409; ++trip) line.point.insert(line.point.end(), {{7, 7}, {0, 0}});
    line.point.insert(line.point.end(), tail);
    return [stream = Join({Tag(), WriteVariantPage(Polylines({line}))})](ErrorRecord& error) {
      return PackPageStreamA(stream, error);
    };
  };
  // 16381 bits can be stated, though not in 1024 bytes.
  ExpectFailure(pack({{1, 1}, {2, 8}}), 28, ErrorCode::kInvalidArgument);
  ExpectFailure(pack({{1, 1}, {2, 2}, {3, 3}}), 28, ErrorCode::kNotPossible);
}

TEST(CompactFormA, RestoresTheCornerThatAMaskTouches) {
  struct Case {
    Bytes polygon;
    Bytes marker;
    Bytes restored;
  };
  const Bytes bottomLeft{0, 88, 38, 88, 38, 127, 0, 127, 0, 89};
  const Bytes manyPoints = Join({Bytes(2 * 129, 9), {127, 0}});
  const Bytes reference = WriteVariantPage(Polylines({}, {128, 128}));
  for (const auto& [polygon, marker, restored] : std::vector<Case>{
           {{0, 0, 9, 9}, {0xA0}, {0, 0, 38, 0, 38, 38, 0, 38, 0, 1}},
           {{0, 0, 0, 127}, {0xA3}, bottomLeft},  // the last true corner decides
           {{126, 0, 126, 127}, {0xA5}, {88, 0, 126, 0, 126, 38, 88, 38, 88, 1}},  // otherwise the first
           {{0, 126}, {0x9B}, {0, 88, 38, 88, 38, 126, 0, 126, 0, 89}},
           {{126, 126}, {0x9E}, {88, 88, 126, 88, 126, 126, 88, 126, 88, 89}},
           {{9, 9}, {0xFF}, bottomLeft},
           {manyPoints, {130, 0, 1}, {88, 0, 127, 0, 127, 38, 88, 38, 88, 1}},
       }) {
    ErrorRecord error;
    const Bytes packed =
        PackPageStreamA(Join({Tag(), reference, MaskPageOf(128, 128, polygon)}), error).value();
    EXPECT_EQ(Bytes(packed.end() - std::ssize(marker) - 2, packed.end()), Page(9, marker));
    EXPECT_EQ(UnpackPageStreamA(packed, kRoom, error),
              Join({Tag(), reference, MaskPageOf(128, 128, restored)}));
  }
}

TEST(CompactFormA, RefusesWhatItCannotCarry) {
  const Bytes manyLines = WriteVariantPage(Polylines(EngineVector<Segment>(260, {.point = {{1, 1}}})));
  for (const Bytes& pages : {
           WriteVariantPage(Polylines({}, {12, 256})),
           WriteVariantPage(Polylines({{.point = {{0, 0}, {128, 0}}}})),
           WriteVariantPage(Polylines({Segment{}})),
           Join({manyLines, WriteVariantPage(Polylines({}), {255})}),
           Join({manyLines, WriteVariantPage(Polylines({}), {100, 256})}),
           Join({manyLines, Page(9, Words({3, 0, 0, 0, 0, 0, 0, 0}))}),
           OutlinePage(),
       }) {
    ExpectFailure(
        [&](ErrorRecord& e) {
          return PackPageStreamA(Join({Tag(), pages}), e);
        },
        28, ErrorCode::kNotPossible);
  }
  ExpectFailure(
      [](ErrorRecord& e) {
        return PackPageStreamA(Join({Tag(), Page(15, Bytes(1021))}), e);
      },
      28, ErrorCode::kInvalidArgument);
}

TEST(CompactFormA, RefusesInconsistentData) {
  const auto later = [](int count, int stepBits, std::string_view steps) {
    return Page(8, Join({{static_cast<uint8_t>(count), 0},
                         Words({stepBits, 3}),
                         Bits(steps),
                         Bits("000"),
                         Bytes(count)}));
  };
  for (const Bytes& page : {
           later(1, 6, "101 101"),                       // a line without its end
           later(2, 12, "100 100 100 100"),              // one start for two lines
           later(1, 12, "100 100 111 000"),              // no such code word
           later(1, 9, "100 100 011"),                   // a gap of 255
           Page(9, {0x12}),                              // a short marker without its top bit
           Page(2, Join({Words({0x8318}), {1, 0, 9}})),  // points beyond the page
       }) {
    ExpectFailure(
        [&](ErrorRecord& e) {
          return UnpackPageStreamA(Join({Tag(), PackedReference(), page}), kRoom, e);
        },
        35, ErrorCode::kNotPossible);
  }
}

}  // namespace
}  // namespace kel::test
