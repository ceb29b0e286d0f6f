#include "index/coded_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <queue>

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
