#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "index/index_features.h"
#include "index/index_matching.h"
#include "index/index_record.h"
#include "index_fixture.h"

namespace kel {
namespace {

using enum IndexStatus;

int WordAt(ByteView bytes, size_t offset) { return bytes[offset] | bytes[offset + 1] << 8; }

Bytes Indexed(uint64_t seed, int type) {
  ErrorRecord error;
  return *AppendIndexToTemplate(test::ScribbledTemplate(seed), type, error);
}

Bytes RecordOf(uint64_t seed, int version) {
  const Bytes stream = Indexed(seed, version);
  return ExtractIndexRecords(std::array<ByteView, 1>{stream}, version)->at(0);
}

// Where the values of each block lie in a payload.
struct BlockLayout {
  size_t at, count, width;
};
constexpr BlockLayout kLayout[] = {{10, 32, 2}, {78, 12, 2}, {106, 144, 1}, {254, 216, 1}, {474, 49, 1}};
constexpr size_t kRecordHead = 4;

TEST(IndexPage, HasItsFixedLayout) {
  const Bytes plain = test::ScribbledTemplate(1);
  EXPECT_EQ(ReadIndexVersion(plain), 0);
  for (const auto& [type, version] : {std::pair{1, 1}, {2, 2}, {3, 3}, {7, 1}}) {
    SCOPED_TRACE(type);
    const bool full = version != 1;
    const Bytes stream = Indexed(1, type);
    ASSERT_EQ(stream.size(), plain.size() + (full ? 534 : 256));
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), stream.begin()));
    EXPECT_EQ(WordAt(stream, plain.size()), full ? 0xF216 : 0xF100);
    EXPECT_EQ(ReadIndexVersion(stream), version);

    const ByteView payload = ByteView(stream).subspan(plain.size() + 2);
    const size_t blocks = full ? 5 : 2;
    EXPECT_TRUE(std::ranges::equal(payload.first(6), std::array<int, 6>{1, 0, version, full ? 5 : 2, 0, 0}));
    constexpr int kHeaders[] = {0x1044, 0x201C, 0x3094, 0x40DC, 0x5038};
    for (size_t b = 0; b < blocks; ++b) {
      EXPECT_EQ(WordAt(payload, kLayout[b].at - 4), kHeaders[b]);
      EXPECT_EQ(WordAt(payload, kLayout[b].at - 2), static_cast<int>(kLayout[b].count));
    }
    for (const uint8_t byte : payload.subspan(full ? 523 : 102)) ASSERT_EQ(byte, 0);
  }
}

TEST(IndexMatching, EqualsArithmeticOnTheStoredBytes) {
  const Bytes probe = RecordOf(10, 3);
  const std::vector<Bytes> records{RecordOf(11, 3), RecordOf(12, 3), probe, probe};
  const auto valueOf = [](const Bytes& record, const BlockLayout& block, size_t i) {
    const size_t at = kRecordHead + block.at + i * block.width;
    return block.width == 2 ? WordAt(record, at) : record[at];
  };
  for (size_t n = 1; n <= 4; ++n) {
    const auto distances = MatchIndex(std::vector<ByteView>(records.begin(), records.begin() + n), probe, 3);
    ASSERT_TRUE(distances);
    uint32_t weighted = 0;
    for (size_t b = 0; b < 5; ++b) {
      BlockDistance expected;
      for (size_t i = 0; i < kLayout[b].count; ++i) {
        int sum = 0;
        for (size_t k = 0; k < n; ++k) {
          sum += valueOf(records[k], kLayout[b], i);
          expected.byTemplate[k] +=
              std::abs(valueOf(records[k], kLayout[b], i) - valueOf(probe, kLayout[b], i));
        }
        expected.spread += std::abs(sum - static_cast<int>(n) * valueOf(probe, kLayout[b], i));
      }
      for (size_t k = 2; k < n; ++k) expected.byTemplate[k] = 1;  // The probe itself.
      EXPECT_EQ((*distances)[b], expected) << n << " templates, block " << b + 1;
      weighted += std::array{2, 0, 5, 9, 6}[b] * expected.spread;
    }
    const IndexScore score = *CombineIndexScores(*distances, {}, 3);
    EXPECT_EQ(score.weighted, weighted);
    if (n != 2) {
      EXPECT_EQ(score.bestTemplate, n == 1 ? 0U : 2U);
    }
  }
}

TEST(IndexMatching, EachVersionHasItsOwnWeights) {
  const Bytes record = RecordOf(1, 3);
  IndexWeights weights;
  const auto selfScore = [&](int version) {
    return CombineIndexScores(*MatchIndexSingle(record, record, version), weights, version)->weighted;
  };
  EXPECT_EQ((std::array{selfScore(1), selfScore(2), selfScore(3)}), (std::array{3U, 18U, 22U}));
  const uint32_t values[] = {1, 10, 100, 1000, 10000, 7};
  EXPECT_EQ(SetIndexWeights(weights, 2, false, values), kSuccess);
  EXPECT_EQ((std::array{selfScore(1), selfScore(2), selfScore(3)}), (std::array{3U, 11111U, 22U}));
  EXPECT_EQ(SetIndexWeights(weights, 5, false, values), kInvalidArgument);
  EXPECT_EQ(SetIndexWeights(weights, 3, false, std::span(values).first(4)), kInvalidArgument);
  EXPECT_EQ(SetIndexWeights(weights, 0, true, {}), kSuccess);
  EXPECT_EQ(selfScore(3), 0U);
  EXPECT_EQ(SetIndexWeights(weights, 0, false, {}), kSuccess);
  EXPECT_EQ(selfScore(2), 18U);
}

TEST(IndexMatching, DamagedRecordsGiveAStatus) {
  const Bytes good = RecordOf(1, 3);
  struct Case {
    const char* name;
    size_t at;
    int word;
    IndexStatus status;
  };
  const Case cases[] = {
      {"page longer than the buffer", 2, 0xF217, kAbsent},
      {"page too short for an index", 2, 0xF0FF, kAbsent},
      {"page without a length", 2, 0xF000, kAbsent},
      {"another extension", 4, 2, kAbsent},
      {"unknown version", 6, 0x0505, kUnusable},
      {"no blocks", 6, 0x0003, kUnusable},
      {"early terminator", kRecordHead + 102, 0, kAbsent},
      {"block without a length", kRecordHead + 102, 0x3000, kInconsistent},
      {"block without a count", kRecordHead + 102, 0x3003, kInconsistent},
      {"block longer than the page", kRecordHead + 470, 0x5FFF, kInconsistent},
      {"more values than the block holds", kRecordHead + 8, 65535, kUnusable},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    bad[c.at] = static_cast<uint8_t>(c.word);
    bad[c.at + 1] = static_cast<uint8_t>(c.word >> 8);
    EXPECT_EQ(MatchIndexSingle(bad, good, 3).GetStatus(), c.status) << c.name;
    EXPECT_EQ(MatchIndexSingle(bad, bad, 3).GetStatus(), c.status) << c.name;
  }
  Bytes fewer = good;
  --fewer[kRecordHead + 472];
  EXPECT_EQ(MatchIndexSingle(fewer, good, 3).GetStatus(), kUnusable);
  EXPECT_EQ(MatchIndexSingle(RecordOf(1, 1), good, 3).GetStatus(), kAbsent);
  EXPECT_TRUE(MatchIndexSingle(RecordOf(1, 1), good, 1));
  EXPECT_EQ(MatchIndex(std::vector<ByteView>(5, good), good, 3).GetStatus(), kInvalidArgument);
}

TEST(IndexRecords, AreTheTagAndTheIndexPageOfOneVersion) {
  const Bytes first = Indexed(1, 3);
  const Bytes second = Indexed(2, 2);
  Bytes expected(first.end() - 534, first.end());
  expected.insert(expected.begin(), first.begin(), first.begin() + 2);
  const auto same = ExtractIndexRecordsSameVersion(std::array<ByteView, 2>{first, first});
  EXPECT_EQ(same->version, 3);
  EXPECT_EQ(same->records, EngineVector<Bytes>(2, expected));

  const std::array<ByteView, 2> mixed{first, second};
  EXPECT_EQ(ExtractIndexRecords(mixed, 3).GetStatus(), kUnusable);
  EXPECT_EQ(ExtractIndexRecordsSameVersion(mixed).GetStatus(), kInconsistent);

  ErrorRecord error;
  EXPECT_EQ(*ExtractIndexFromTemplate(first, error), Bytes(first.end() - 532, first.end()));
  EXPECT_EQ(ExtractIndexFromTemplate(test::ScribbledTemplate(1), error).GetStatus(), kAbsent);
}

}  // namespace
}  // namespace kel
