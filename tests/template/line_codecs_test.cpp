#include <gtest/gtest.h>

#include "stream_builder.h"
#include "support/sample_template.h"
#include "template/chain_code.h"
#include "template/direction_nibbles.h"
#include "template/segment_codec.h"
#include "template/variant.h"

namespace kel {
namespace {

using test::Join;
using test::Words;
using Points = EngineVector<Point>;

SegmentList DenseList(Points points) {
  return {.attr = SegmentForm::kDense, .size = {20, 10}, .segment = {{7, std::move(points)}}};
}

TEST(DirectionNibbles, WorkedExamples) {
  const struct {
    Bytes directions;
    size_t count;
    Bytes bytes;
  } cases[] = {
      {{}, 0, {}},
      {{3}, 1, {0x03}},
      {Bytes(5, 0), 2, {0xB0}},
      {{1, 2, 1, 2, 1, 2}, 4, {0x21, 0xA9}},
      {Bytes(9, 6), 2, {0xF6}},
      {Bytes(10, 6), 3, {0x86, 0x09}},
      {Bytes(40, 5), 6, {0x55, 0x55, 0xF8}},
  };
  for (const auto& [directions, count, bytes] : cases) {
    const NibbleString nibbles = EncodeDirectionNibbles(directions);
    EXPECT_EQ(nibbles.count, count);
    EXPECT_EQ(nibbles.bytes, bytes);
    ErrorRecord error;
    EXPECT_EQ(DecodeDirectionNibbles(bytes, count, 255, error), directions);
  }
}

TEST(DirectionNibbles, RefusesRepeatsOfNothingAndOverlongChains) {
  ErrorRecord error;
  EXPECT_FALSE(DecodeDirectionNibbles(Bytes{0x08}, 1, 255, error));
  EXPECT_FALSE(DecodeDirectionNibbles(Bytes{0x81, 0x0A}, 3, 255, error));
  EXPECT_FALSE(DecodeDirectionNibbles(Bytes{0x55, 0x55, 0xF8}, 6, 39, error));
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

TEST(ChainCode, SplitsLongSegmentsAtASharedPoint) {
  test::Random random(1);
  for (const auto& [length, chains] : {std::pair(1, 1U), {256, 1U}, {257, 2U}, {511, 2U}, {512, 3U}}) {
    const Points points = test::RandomChain(random, length).point;
    ErrorRecord error;
    const SegmentList back =
        ChainCodeToSegmentList(SegmentListToChainCode(DenseList(points), error).value(), error).value();
    ASSERT_EQ(back.segment.size(), chains);
    for (size_t i = 0; i < chains; ++i) {
      const ptrdiff_t first = 255 * static_cast<ptrdiff_t>(i);
      EXPECT_EQ(back.segment[i].point,
                Points(points.begin() + first, points.begin() + std::min<ptrdiff_t>(first + 256, length)));
    }
  }
}

TEST(ChainCode, BodiesAreWrittenByteForByte) {
  // A one-point segment has no directions, and a run of five directions 0 is 0 and a run code of 4.
  const ChainCode code{.size = {16, 12},
                       .offset = {1, 2},
                       .chains = {{{3, 4}, 9, {}}, {{5, 6}, 7, Bytes(5, 0)}, {{0, 0}, 1, {1}}}};
  const Bytes body = Join({Words({16, 12, 1, 2, 3, 0}),
                           {3, 4, 9},
                           Words({0}),
                           {5, 6, 7},
                           Words({2}),
                           {0xB0},
                           {0, 0, 1},
                           Words({1}),
                           {0x01}});
  ErrorRecord error;
  ByteWriter out;
  ASSERT_TRUE(WriteChainCode(out, code, error));
  EXPECT_EQ(out.Take(), body);
  ByteReader in(body);
  EXPECT_EQ(*ReadChainCode(in, error), code);
  EXPECT_EQ(in.Remaining(), 0U);

  // The old layout: 16-bit signed start and value, the outline bit in the value.
  const OldChainCode old{.sizex = 32, .sizey = 24, .back = -3, .chains = {{-2, 8, 0x105, {4, 4}}}};
  const Bytes oldBody = Join({Words({32, 24, 0xFFFD, 1, 0xFFFE, 8, 0x105, 2}), {0x84}});
  ASSERT_TRUE(WriteOldChainCode(out, old, error));
  EXPECT_EQ(out.Take(), oldBody);
  ByteReader oldIn(oldBody);
  EXPECT_EQ(*ReadOldChainCode(oldIn, error), old);
}

TEST(ChainCode, RefusesWhatIsNoChain) {
  ErrorRecord error;
  EXPECT_FALSE(SegmentListToChainCode({.attr = SegmentForm::kPolyline}, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
  EXPECT_FALSE(SegmentListToChainCode(DenseList({{1, 1}, {1, 1}}), error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNotPossible);
  EXPECT_FALSE(ChainCodeToSegmentList({.chains = {{{255, 0}, 0, {0}}}}, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNotPossible);
}

TEST(OldChainCode, TwoDiagonalsGainACornerPoint) {
  const auto roundTrip = [](const Points& points) {
    ErrorRecord error;
    OldChainCode code;
    EXPECT_TRUE(SegmentListToOldChainCode(DenseList(points), OldChainRole::kVein, code, error));
    return OldChainCodeToSegmentList(code, OldChainRole::kVein, error).value();
  };
  EXPECT_EQ(roundTrip({{5, 5}, {6, 4}}), DenseList({{5, 5}, {5, 4}, {6, 4}}));
  EXPECT_EQ(roundTrip({{5, 5}, {4, 6}}), DenseList({{5, 5}, {4, 5}, {4, 6}}));
  const Points others{{5, 5}, {6, 6}, {7, 6}, {7, 5}, {6, 4}, {5, 4}, {5, 5}};
  EXPECT_EQ(roundTrip(others), DenseList(others));
}

TEST(OldChainCode, RefusesMoreDirectionsThanItsCountHolds) {
  // Four directions, then 1,024 codes that each repeat them 16 times: 65,540 in all.
  const Bytes body = Join({Words({40, 20, 0, 1, 10, 10, 0, 4 + 2 * 1024}), {0x40, 0x40}, Bytes(1024, 0xFF)});
  ByteReader in(body);
  ErrorRecord error;
  EXPECT_TRUE(ReadOldChainCode(in, error).Failed());
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

TEST(SegmentCodec, WorkedExamples) {
  const std::pair<Points, Bytes> cases[] = {
      {{{7, 8}}, {7, 8}},
      {{{10, 10}, {26, 3}}, {0x0A, 0x0A, 0x88, 0x90}},
      {{{20, 20}, {28, 12}}, {20, 20, 0x08, 0xF8}},
      {{{20, 20}, {23, 5}}, {20, 20, 0x83, 0xF8}},
      {{{20, 20}, {19, 28}}, {20, 20, 0x8F, 0x00}},
  };
  ErrorRecord error;
  for (const auto& [points, bytes] : cases) {
    EXPECT_EQ(EncodePointDeltas(points), bytes);
    EXPECT_EQ(DecodePointDeltas(bytes, error), points);
  }
  EXPECT_FALSE(DecodePointDeltas(Bytes{255, 0, 0x01}, error));
  EXPECT_FALSE(DecodePointDeltas(Bytes{0, 0, 0xF0}, error));
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

// Decoding makes room for 4 points first, then for twice the points it holds whenever they fill it.
TEST(SegmentCodec, DecodedPointsStartWithFourSlotsAndDouble) {
  const std::pair<size_t, size_t> cases[] = {{1, 4}, {4, 4}, {5, 8}, {9, 16}};
  for (const auto& [count, capacity] : cases) {
    Bytes bytes = {10, 10};
    bytes.resize(count + 1, 0x01);  // each further point one column to the right
    ErrorRecord error;
    const auto points = DecodePointDeltas(bytes, error);
    ASSERT_TRUE(points) << count;
    EXPECT_EQ(points->size(), count);
    EXPECT_EQ(points->back(), (Point{static_cast<uint8_t>(9 + count), 10}));
    EXPECT_EQ(points->capacity(), capacity) << count;
  }
}

TEST(SegmentCodec, ContinuedCountsAddUpTheirBytes) {
  const std::pair<size_t, Bytes> cases[] = {
      {0, {0x00}}, {254, {0xFE}}, {255, {0xFF, 0x00}}, {600, {0xFF, 0xFF, 0x5A}}, {510, {0xFF, 0xFF, 0x00}}};
  for (const auto& [count, bytes] : cases) {
    ByteWriter out;
    WriteContinuedCount(out, count);
    EXPECT_EQ(out.Take(), bytes) << count;
    ByteReader in(bytes);
    ErrorRecord error;
    EXPECT_EQ(ReadContinuedCount(in, error), count);
    EXPECT_EQ(in.Remaining(), 0U);
  }

  const Bytes unfinished{0xFF, 0xFF};
  ByteReader in(unfinished);
  ErrorRecord error;
  EXPECT_FALSE(ReadContinuedCount(in, error));
  EXPECT_EQ(error.code, ErrorCode::kStepFailed);
}

TEST(SegmentCodec, EmptyListsAndSegmentsTakeOnlyTheirHeaders) {
  const SegmentList empty{.attr = SegmentForm::kPolyline, .dnum = 9, .size = {16, 12}, .offset = {1, 2}};
  SegmentList withEmptySegment = empty;
  withEmptySegment.segment.push_back({.val = 5});
  const struct {
    ListForm form;
    const SegmentList& list;
    Bytes bytes;
  } cases[] = {
      {ListForm::kLong, empty, Words({2, 16, 12, 1, 2, 0})},
      {ListForm::kShort, empty, Words({2, 16, 12, 0})},
      {ListForm::kLong, withEmptySegment, Join({Words({2, 16, 12, 1, 2, 1}), {5, 0}})},
      {ListForm::kShort, withEmptySegment, Join({Words({2, 16, 12, 1}), {0}})},
  };
  for (const auto& [form, list, bytes] : cases) {
    ErrorRecord error;
    ByteWriter out;
    ASSERT_TRUE(WriteSegmentList(out, form, list, error));
    EXPECT_EQ(out.Take(), bytes);
  }
}

TEST(SegmentCodec, RandomPolylinesComeBackInBothForms) {
  test::Random random(2);
  SegmentList list{.attr = SegmentForm::kPolyline, .size = {256, 256}, .offset = {3, 4}};
  for (int count = 0; count < 40; ++count) {
    list.segment.push_back({.val = random.Byte()});
    for (int i = 0; i < count; ++i) list.segment.back().point.push_back({random.Byte(), random.Byte()});
  }
  SegmentList shortened = list;
  shortened.offset = {};
  for (Segment& segment : shortened.segment) segment.val = 255;

  for (const ListForm form : {ListForm::kLong, ListForm::kShort}) {
    ErrorRecord error;
    ByteWriter out;
    ASSERT_TRUE(WriteSegmentList(out, form, list, error));
    const Bytes bytes = out.Take();
    ByteReader in(bytes);
    const auto read = ReadSegmentList(in, form, error);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, form == ListForm::kLong ? list : shortened);
    EXPECT_EQ(in.Remaining(), 0U);
  }
}

TEST(Variant, DeletedListsAreStoredAsGaps) {
  const EngineVector<uint16_t> deleted{3, 10, 300, 555};
  const Bytes bytes{4, 0, 3, 7, 0xFF, 0x23, 0xFF, 0};
  ErrorRecord error;
  ByteWriter out;
  ASSERT_TRUE(WriteDeletedList(out, deleted, error));
  EXPECT_EQ(out.Take(), bytes);
  ByteReader in(bytes);
  EXPECT_EQ(*ReadDeletedList(in, error), deleted);

  EXPECT_FALSE(WriteDeletedList(out, EngineVector<uint16_t>{5, 4}, error));
  const Bytes beyond = Join({Words({1}), Bytes(257, 0xFF), {1}});
  ByteReader beyondIn(beyond);
  EXPECT_TRUE(ReadDeletedList(beyondIn, error).Failed());
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

}  // namespace
}  // namespace kel
