// Chains that step in all eight directions, against bodies assembled by hand: a round trip alone would pass
// with any numbering of the directions.
#include <gtest/gtest.h>

#include "stream_builder.h"
#include "template/chain_code.h"

namespace kel {
namespace {

using test::Join;
using test::Words;
using Points = EngineVector<Point>;

/// Once around an octagon from (3, 4), anticlockwise on the screen, taking the directions 1, 2, ..., 7, 0.
const Points kOctagon{{3, 4}, {4, 3}, {4, 2}, {3, 1}, {2, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}};

SegmentList OctagonList() {
  return {.attr = SegmentForm::kDense, .size = {20, 10}, .offset = {1, 2}, .segment = {{7, kOctagon}}};
}

TEST(ChainCodeBytes, EachDirectionHasItsOwnCode) {
  // Eight different directions, none repeating: one nibble each, the first in the low half of a byte.
  const Bytes body = Join({Words({20, 10, 1, 2, 1, 0}), {3, 4, 7}, Words({8}), {0x21, 0x43, 0x65, 0x07}});
  ErrorRecord error;
  ByteWriter out;
  ASSERT_TRUE(WriteChainCode(out, SegmentListToChainCode(OctagonList(), error).value(), error));
  EXPECT_EQ(out.Take(), body);

  ByteReader in(body);
  EXPECT_EQ(ChainCodeToSegmentList(*ReadChainCode(in, error), error).value(), OctagonList());
  EXPECT_FALSE(error.set);
}

TEST(ChainCodeBytes, TheOldLayoutDoublesEachDirection) {
  // Twice the size and the start; each direction, written twice, is the direction and the run code 8
  // (one repeat).
  const Bytes body =
      Join({Words({40, 20, 0, 1, 6, 8, 7, 16}), {0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x80}});
  ErrorRecord error;
  OldChainCode code;
  ASSERT_TRUE(SegmentListToOldChainCode(OctagonList(), OldChainRole::kVein, code, error));
  ByteWriter out;
  ASSERT_TRUE(WriteOldChainCode(out, code, error));
  EXPECT_EQ(out.Take(), body);

  // Walked at double resolution and halved, the steps up and right (1) and down and left (5) pass the corner
  // that their negative component reaches first: (3, 3) and (1, 1).
  ByteReader in(body);
  const SegmentList back =
      OldChainCodeToSegmentList(*ReadOldChainCode(in, error), OldChainRole::kVein, error).value();
  const Points expected{{3, 4}, {3, 3}, {4, 3}, {4, 2}, {3, 1}, {2, 1},
                        {1, 1}, {1, 2}, {1, 3}, {2, 4}, {3, 4}};
  EXPECT_EQ(back, (SegmentList{.attr = SegmentForm::kDense, .size = {20, 10}, .segment = {{7, expected}}}));
  EXPECT_FALSE(error.set);
}

TEST(ChainCodeBytes, AnOldChainHoldsAtMost65534Directions) {
  // Right and back again: at half resolution the walk never leaves (5, 5).
  for (const size_t directions : {65534U, 65535U}) {
    OldChainCode code{.sizex = 40, .sizey = 20, .chains = {{10, 10, 3, {}}}};
    for (size_t i = 0; i < directions; ++i) code.chains[0].directions.push_back(i % 2 == 0 ? 0 : 4);
    ErrorRecord error;
    const auto lines = OldChainCodeToSegmentList(code, OldChainRole::kVein, error);
    if (directions == 65534) {
      ASSERT_TRUE(lines);
      EXPECT_EQ(lines->segment, (EngineVector<Segment>{{3, {{5, 5}}}}));
    } else {
      EXPECT_FALSE(lines);
      EXPECT_EQ(error.code, ErrorCode::kNotPossible);
    }
  }
}

TEST(ChainCodeBytes, AnOldChainOfMoreThan65535DirectionsEmptiesTheCode) {
  // 32,768 steps right and back are 65,536 directions once doubled; one step fewer is 65,534.
  for (const size_t steps : {32767U, 32768U}) {
    Points walk;
    for (size_t i = 0; i <= steps; ++i) walk.push_back({static_cast<uint8_t>(5 + i % 2), 5});
    const SegmentList outline{.attr = SegmentForm::kDense, .size = {20, 10}, .segment = {{1, walk}}};
    OldChainCode code{.sizex = 40, .sizey = 20, .chains = {{2, 2, 3, {0, 0}}}};
    ErrorRecord error;
    const bool written =
        static_cast<bool>(SegmentListToOldChainCode(outline, OldChainRole::kOutline, code, error));
    if (steps == 32767) {
      ASSERT_TRUE(written);
      ASSERT_EQ(code.chains.size(), 2U);
      EXPECT_EQ(code.chains[1].directions.size(), 65534U);
    } else {
      EXPECT_FALSE(written);
      EXPECT_EQ(error.code, ErrorCode::kNotPossible);
      EXPECT_EQ(code, OldChainCode{});
    }
  }
}

}  // namespace
}  // namespace kel
