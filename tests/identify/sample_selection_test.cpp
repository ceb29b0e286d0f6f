#include "identify/sample_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "identify/enrolment_record.h"
#include "module/module_fixture.h"

namespace kel::test {
namespace {

class SampleSelection : public ModuleFixture {
 protected:
  /// Block i is filled with the byte i, and the score of i against j is 10 i + j.
  void Select(const std::vector<double>& ranks, size_t blockSize = 100) {
    for (uint8_t i = 0; i < ranks.size(); ++i) {
      const std::vector<uint8_t> bytes(blockSize, i);
      const ByteView block = bytes;
      AppendBlocks(module, record.view, std::span(&block, 1));
      work.sampleScores[i] = {.captureSerial = 20U + i, .blockIndex = i, .rankingScore = ranks[i]};
      for (size_t j = 0; j < ranks.size(); ++j) work.crossMatch[i][j] = 10.0 * i + static_cast<double>(j);
    }
    SelectEnrollTemplates(module, record.view);
  }

  std::vector<int> Kept() const {
    std::vector<int> kept;
    for (const ByteView block : record.view.Blocks()) kept.push_back(block[0]);
    return kept;
  }

  EnrolmentRecord record = OpenEnrolmentRecord(module, nullptr);
  BIRWorkRecord& work = *record.view.work;
};

TEST_F(SampleSelection, WaitsUntilEnoughQualify) {
  Select({1.8, 1.739, 1.741, 0.8});
  EXPECT_EQ(Kept(), (std::vector{0, 1, 2, 3}));
  EXPECT_EQ(work.selectedCount, 2U);
}

TEST_F(SampleSelection, KeepsTheBestFirstAndEqualsInTheirOrder) {
  Select({1.8, 2.8, 0.8, 3.8, 2.8});
  EXPECT_EQ(Kept(), (std::vector{3, 1, 4}));
  EXPECT_EQ(work.selectedCount, 3U);
  EXPECT_EQ(work.crossMatch[0][1], 31);
  EXPECT_EQ(work.crossMatch[2][0], 43);
  EXPECT_EQ(module.logs.match.enrolment.keptSerials[0], 23);
}

// A sort that is not stable keeps the order of equals in short lists only.
TEST_F(SampleSelection, EqualsKeepTheirOrderInAFullRecord) {
  std::vector<double> ranks(kZelMaxBlocks, 2.8);
  ranks.back() = 3.8;
  Select(ranks);
  EXPECT_EQ(Kept(), (std::vector{19, 0, 1}));
}

TEST_F(SampleSelection, ThreePlainTemplatesMayTake4002Bytes) {
  Select({1.8, 2.8, 1.9}, 1334);
  EXPECT_EQ(Kept(), (std::vector{1, 2, 0}));
}

TEST_F(SampleSelection, DropsWhatDoesNotFitButNotTheFirstBlock) {
  Select({1.8, 2.8, 0.8, 1.9}, 1335);
  EXPECT_EQ(Kept(), (std::vector{0, 2}));
  EXPECT_EQ(work.selectedCount, 1U);
  EXPECT_EQ(work.sampleScores[1].captureSerial, 22U);
  EXPECT_EQ(work.crossMatch[1][0], 20);
}

// The first block stays, but it is no selection: it was never tried, or, alone, it would not fit either.
TEST_F(SampleSelection, WithOneTemplateTheFirstBlockThatStaysFinishesNothing) {
  module.enrolment.templatesPerEnrolment = 1;
  Select({0.5, 0.9}, 4015);
  EXPECT_EQ(Kept(), std::vector{0});
  EXPECT_EQ(work.selectedCount, 0U);
}

using RawCaptures = SampleSelection;

TEST_F(RawCaptures, OnlyAMarkedCopyReplacesAMarkedOne) {
  const uint8_t pixels[4] = {1, 2, 3, 4};
  const ZelCapture capture{.width = 2, .height = 2, .planes = {pixels}};
  BIRHandle handle = 0;
  ASSERT_EQ(Zel_CreateCaptureBIR(&capture, &handle), 0U);
  for (const auto& [mark, copies] : {std::pair{0, 1U}, {1, 2U}, {2, 2U}, {0, 3U}}) {
    AppendCaptureBlocks(module, GetBIRFromHandle(module, handle), work, static_cast<uint16_t>(mark));
    EXPECT_EQ(work.rawCaptures.size(), copies);
  }
  Zel_FreeBIR(handle);

  CaptBioDataPtrs copy{};
  ASSERT_EQ(Zel_GetCaptBioDataPtrs(work.rawCaptures[1].data(), &copy, 0), 0U);
  EXPECT_EQ(*copy.replaceMark, 2);
  EXPECT_EQ(copy.planes[kZelPlanePalm][3], 4);
}

}  // namespace
}  // namespace kel::test
