#include "index/coded_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <queue>

#include "index/chain_histograms.h"
#include "index/index_code.h"
#include "index/index_plots.h"
#include "index_fixture.h"

namespace kel {
namespace {

TEST(IndexCode, IsOptimalForItsFrequenciesAndDecodes) {
  constexpr size_t kCommon[] = {35, 25, 20, 15, 10, 10, 5, 4, 3, 2};
  Bytes values;
  std::priority_queue<size_t, std::vector<size_t>, std::greater<>> weights;
  for (uint8_t value = 0; value < 64; ++value) {
    const size_t frequency = value < 10 ? kCommon[value] : 1;
    values.insert(values.end(), frequency, value);
    weights.push(frequency);
  }
  // Every merge of the two lightest adds one bit to all that lies below it.
  size_t optimalBits = 0;
  while (weights.size() > 1) {
    size_t merged = 0;
    for (int i = 0; i < 2; ++i, weights.pop()) merged += weights.top();
    optimalBits += merged;
    weights.push(merged);
  }
  const CodedBytes coded = HuffmanEncodeBytes(values).value();
  EXPECT_EQ(coded.bits, optimalBits);
  EXPECT_EQ(HuffmanDecodeBytes(coded.bytes, coded.bits), values);
  EXPECT_FALSE(HuffmanDecodeBytes(coded.bytes, coded.bits - 1));
  EXPECT_FALSE(HuffmanDecodeBytes(coded.bytes, 8 * coded.bytes.size() + 1));
  EXPECT_FALSE(HuffmanEncodeBytes(Bytes{0, 0, 64}));
}

// Values of equal frequency could swap their code words and stay optimal, but not readable by others.
TEST(IndexCode, TakesTheLaterOfEqualWeightsFirst) {
  // 00 1000 0101 1001111 11110001 11110000 10011100
  const CodedBytes coded = HuffmanEncodeBytes(Bytes{0, 4, 5, 9, 10, 11, 63}).value();
  EXPECT_EQ(coded.bits, 41U);
  EXPECT_EQ(coded.bytes, (Bytes{0x21, 0x67, 0xF8, 0xF8, 0x4E, 0x00}));
}

IndexResult<EngineVector<Bytes>> TwoCoded(const CodedIndexOptions& options) {
  const Bytes first = test::ScribbledTemplate(1);
  const Bytes second = test::ScribbledTemplate(2);
  ErrorRecord error;
  return AppendCodedIndexToTemplates(std::array<ByteView, 2>{first, second}, options, error);
}

TEST(CodedIndex, CodingChangesNoDistance) {
  const EngineVector<Bytes> plain = *TwoCoded({});
  ASSERT_EQ(plain.at(0).size(), test::ScribbledTemplate(1).size() + 1072);
  const IndexData data = *ParseIndexData(plain[0]);
  EXPECT_EQ((std::array{data[2].size(), data[3].size(), data[4].size()}),
            (std::array<size_t, 3>{432, 432, 81}));
  const IndexDistances expected = *MatchCodedIndex(std::array<ByteView, 1>{plain[0]}, plain[1]);
  for (const BlockDistance& block : expected) EXPECT_GT(block.spread, 1U);

  for (const CodedIndexOptions options : {CodedIndexOptions{false, IndexCoding::kCurvature},
                                          CodedIndexOptions{true, IndexCoding::kCurvatureAndDirection}}) {
    const auto coded = TwoCoded(options);
    ASSERT_TRUE(coded) << static_cast<int>(coded.GetStatus());
    EXPECT_EQ(*MatchCodedIndex(std::array<ByteView, 1>{coded->at(0)}, coded->at(1)), expected);
    EXPECT_EQ(*MatchCodedIndex(std::array<ByteView, 1>{coded->at(0)}, plain[1]), expected);
  }
  EXPECT_EQ(TwoCoded({.shortPage = true}).GetStatus(), IndexStatus::kDoesNotFit);
}

int WordAt(ByteView bytes, size_t offset) { return bytes[offset] | bytes[offset + 1] << 8; }

TEST(CodedIndex, HasItsFixedLayout) {
  const size_t size = test::ScribbledTemplate(1).size();
  const Bytes plainStream = TwoCoded({})->at(0);
  ASSERT_EQ(plainStream.size(), size + 1072);
  EXPECT_EQ(WordAt(plainStream, size), 0xF430);
  const ByteView plain = ByteView(plainStream).subspan(size + 2);
  EXPECT_TRUE(std::ranges::equal(plain.first(6), std::array<int, 6>{1, 0, 4, 5, 0, 0}));
  // Headers and counts of the five blocks, and where each starts.
  constexpr std::array<std::array<int, 3>, 5> kPlainBlocks{
      {{6, 0x1044, 32}, {74, 0x201C, 12}, {102, 0x31B4, 432}, {538, 0x41B4, 432}, {974, 0x5058, 81}}};
  for (const auto& [at, header, count] : kPlainBlocks) {
    EXPECT_EQ(WordAt(plain, at), header) << at;
    EXPECT_EQ(WordAt(plain, at + 2), count) << at;
  }
  for (size_t i = 978 + 81; i < plain.size(); ++i) ASSERT_EQ(plain[i], 0) << i;
  const ByteView curvature = plain.subspan(106, 432);
  const ByteView direction = plain.subspan(542, 432);

  for (const IndexCoding coding : {IndexCoding::kCurvature, IndexCoding::kCurvatureAndDirection}) {
    SCOPED_TRACE(static_cast<int>(coding));
    const Bytes codedStream = TwoCoded({false, coding})->at(0);
    const ByteView coded = ByteView(codedStream).subspan(size + 2);
    EXPECT_TRUE(
        std::ranges::equal(coded.first(6), std::array<int, 6>{1, 0, 4, 5, static_cast<int>(coding), 0}));
    EXPECT_TRUE(std::ranges::equal(coded.subspan(6, 96), plain.subspan(6, 96)));
    size_t at = 102;
    for (const auto& [values, number] : {std::pair{curvature, 3}, {direction, 4}}) {
      if (number == 4 && coding == IndexCoding::kCurvature) {
        EXPECT_TRUE(std::ranges::equal(coded.subspan(at, 436), plain.subspan(538, 436)));
        at += 436;
        continue;
      }
      const CodedBytes code = HuffmanEncodeBytes(values).value();
      const size_t length = (6 + code.bytes.size() + 3) / 4 * 4;
      EXPECT_EQ(WordAt(coded, at), number << 12 | static_cast<int>(length));
      EXPECT_EQ(WordAt(coded, at + 2), static_cast<int>(code.bytes.size()));
      EXPECT_EQ(WordAt(coded, at + 4), static_cast<int>(code.bits));
      EXPECT_TRUE(std::ranges::equal(coded.subspan(at + 6, code.bytes.size()), code.bytes));
      for (size_t i = at + 6 + code.bytes.size(); i < at + length; ++i) EXPECT_EQ(coded[i], 0);
      at += length;
    }
    EXPECT_TRUE(std::ranges::equal(coded.subspan(at, 88), plain.subspan(974, 88)));
    for (size_t i = at + 88; i < coded.size(); ++i) ASSERT_EQ(coded[i], 0) << i;
  }
}

TEST(CodedIndex, FineHistogramsSaySoWhenThereAreNoChains) {
  const VeinChains none{{}, {70, 70}};
  const VeinChains flat{{Segment{0, {{1, 0}, {2, 0}}}}, {70, 1}};
  for (const VeinChains& chains : {none, flat}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(CalcFineCurvatureIndex(chains).GetStatus(), IndexStatus::kInvalidArgument);
    EXPECT_EQ(CalcFineSegmentDirectionIndex(chains).GetStatus(), IndexStatus::kInvalidArgument);
    EXPECT_EQ(CalcPositionHistogram9(chains).GetStatus(), IndexStatus::kInvalidArgument);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "N1CalcIndex_Curvature_F30: Invalid args\nN1CalcIndex_Segdir_F30: Invalid args\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

TEST(IndexPlots, ShowChainsAndTheMeanBesideTheInput) {
  ErrorRecord error;
  const Bytes stream = test::ScribbledTemplate(1);
  const IndexPlots plots = *PlotIndexSingle(stream, 0, stream, error);
  ASSERT_EQ(plots.size(), 2U);
  EXPECT_STREQ(plots[0].name.data(), "_R00");
  const Point point = DecodeFeatureSet(stream, error)->veins[0].segment[0].point[0];
  EXPECT_EQ(plots[0].canvas(point.x, point.y), (Colour{255, 0, 0}));
  EXPECT_EQ(plots[1].canvas(139, 119), Colour{});

  const IndexData registered[] = {{{{10}}}, {{{30}}}};
  const Canvas canvas = PlotIndexMean(registered, {{{40}}})->canvas;
  const auto lengthOf = [&](Colour colour) { return std::ranges::count(canvas.Pixels(), colour); };
  EXPECT_EQ(lengthOf({255, 0, 0}), 31);
  EXPECT_EQ(lengthOf({0, 0, 255}), 62);
}

}  // namespace
}  // namespace kel
