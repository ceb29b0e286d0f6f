#include "engine_fixture.h"
#include "support/memory_watch.h"

namespace kel {
namespace {

class IndexOperations : public test::EngineTest {
 protected:
  IndexOperations() { engine.SetMatchMode(3); }

  static void ExpectIndexReport(int operation, uint32_t detail) {
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].function, operation);
    EXPECT_EQ(reports[0].values[0], detail);
  }
};

TEST_F(IndexOperations, ATemplateAnnouncesItsIndexAndStillMatches) {
  const Bytes plain = MakeTemplate(1, 1);
  const Bytes indexed = engine.AppendIndexBlock(plain, 3).value();
  EXPECT_EQ(engine.GetTemplateBlobKind(indexed)->word, engine.GetTemplateBlobKind(plain)->word | 0x8400);
  EXPECT_EQ(engine.GetCaptureInfo(indexed, CaptureInfoField::kIndexType)->value, 3U);
  EXPECT_EQ(engine.GetTemplateIndexVersion(plain, true), 0);
  EXPECT_EQ(engine.GetTemplateIndexVersion(indexed, true), 3);

  // The capture information, now nested in the index page, stays out of the record.
  const std::array<ByteView, 1> streams{indexed};
  const Bytes record = engine.ExtractIndex(streams, 3)->at(0);
  EXPECT_EQ(record.size(), 536U);
  EXPECT_EQ(engine.CompareIndex(streams, record, 3)->weighted, 22U);

  const Bytes probe = MakeTemplate(1, 2);
  ASSERT_TRUE(engine.PrepareMatchData(probe));
  EXPECT_EQ(engine.VerifyTemplate(indexed).value(), engine.VerifyTemplate(plain).value());

  Bytes otherFormat = indexed;
  otherFormat[1] = 'B';
  EXPECT_EQ(engine.GetTemplateIndexVersion(otherFormat, true), 0);
  EXPECT_EQ(engine.GetTemplateIndexVersion(otherFormat, false), 3);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(IndexOperations, TheRightPalmRanksFirst) {
  std::vector<EngineVector<Bytes>> gallery;
  for (uint64_t palm = 0; palm < 6; ++palm) {
    const Bytes first = MakeTemplate(palm, 10 * palm);
    const Bytes second = MakeTemplate(palm, 10 * palm + 1);
    gallery.push_back(engine.AppendIndexBlocks(std::array<ByteView, 2>{first, second}, 3).value());
  }
  for (uint64_t palm = 0; palm < 3; ++palm) {
    const Bytes probe = engine.AppendIndexBlock(MakeTemplate(palm, 10 * palm + 2), 3).value();
    const auto best = std::ranges::min_element(gallery, {}, [&](const EngineVector<Bytes>& pair) {
      return engine.CompareIndex(std::array<ByteView, 2>{pair[0], pair[1]}, probe, 3)->weighted;
    });
    EXPECT_EQ(static_cast<uint64_t>(best - gallery.begin()), palm);
  }
}

TEST_F(IndexOperations, ReportFailuresOfTheCallButNotAMissingIndex) {
  const Bytes plain = MakeTemplate(1, 1);
  const std::array<ByteView, 1> streams{plain};
  EXPECT_EQ(engine.CompareIndex(streams, plain, 3).GetStatus(), IndexStatus::kAbsent);
  EXPECT_TRUE(TakeReports().empty());

  EXPECT_FALSE(engine.CompareIndex(streams, plain, 0));
  ExpectIndexReport(91, 0x314E0001);
  EXPECT_FALSE(engine.AppendIndexBlock(plain, 0));
  ExpectIndexReport(90, 0x314E0001);
  EXPECT_FALSE(engine.AppendIndexBlockPlain(engine.AppendIndexBlockPlain(plain).value()));
  ExpectIndexReport(65, 0x314E0001);
  EXPECT_FALSE(engine.AppendIndexBlocks(streams, 4, {.shortPage = true}));
  ExpectIndexReport(100, 0x314E0003);
  EXPECT_FALSE(engine.PlotIndexData(PlotMode::kBoth, streams, plain));
  ExpectIndexReport(94, 0x314E0011);
  EXPECT_FALSE(engine.GetTemplateIndexVersion(Bytes(16, 'x'), true));
  ExpectIndexReport(92, 0x314E0011);

  const test::MemoryWatch memory;
  {
    const test::RefusedAllocation refusal(5);
    EXPECT_FALSE(engine.AppendIndexBlock(plain, 3));
  }
  EXPECT_TRUE(memory.Balanced());
  ExpectIndexReport(90, 0x314E0002);
}

}  // namespace
}  // namespace kel
