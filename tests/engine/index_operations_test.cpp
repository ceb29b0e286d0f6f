/*
 * Covers the index that can be appended to a template: adding it, extracting it as a record,
 * comparing records, weighting the distances and plotting them. Templates come from rendered
 * palms, get an index block of a given version and are compared by weighted score, where lower is
 * closer. A missing index or mixed versions come back as a status without a report, while a wrong
 * call or a lack of memory is reported too. Index reports have details of their own, starting with
 * 0x314E.
 */
#include "engine_fixture.h"
#include "support/memory_watch.h"
#include "template/page_walker.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kel {
namespace {

class IndexOperations : public test::EngineTest {
 protected:
  IndexOperations() { engine.SetMatchMode(3); }

  // Unlike ExpectReport, this takes the whole detail, because index failures do not use the 0x4841
  // prefix.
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
  // Appending sets the bits 0x8400 in the kind word and leaves the others alone, so a reader can
  // tell from it that an index is present.
  EXPECT_EQ(engine.GetTemplateBlobKind(indexed)->word, engine.GetTemplateBlobKind(plain)->word | 0x8400);
  EXPECT_EQ(engine.GetCaptureInfo(indexed, CaptureInfoField::kIndexType)->value, 3U);
  // The index page comes after every other page.
  std::optional<StreamPage> last;
  for (PageWalker walker(indexed); const auto page = walker.Next();) last = page;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->type, PageType::kExtension);
  EXPECT_EQ(last->Body()[0], 1);
  // The index page ends exactly where the stream ends, so no bytes trail behind it.
  EXPECT_EQ(last->offset + last->bytes.size(), indexed.size());
  EXPECT_EQ(engine.GetTemplateIndexVersion(plain, true), 0);
  EXPECT_EQ(engine.GetTemplateIndexVersion(indexed, true), 3);

  // The capture information, now nested in the index page, stays out of the record.
  const std::array<ByteView, 1> streams{indexed};
  const Bytes record = engine.ExtractIndex(streams, 3)->at(0);
  EXPECT_EQ(record.size(), 536U);
  // Against its own record every block is at the least distance, 1; the weights are 2, 0, 5, 9 and 6.
  const auto comparison = engine.CompareIndex(streams, record, 3);
  ASSERT_TRUE(comparison);
  for (const BlockDistance& block : comparison->distances) EXPECT_EQ(block.spread, 1U);
  // With every distance at 1 the score is the sum of the weights: 2 + 0 + 5 + 9 + 6 = 22.
  EXPECT_EQ(comparison->score.weighted, 22U);

  const Bytes probe = MakeTemplate(1, 2);
  ASSERT_TRUE(engine.PrepareMatchData(probe));
  // The prepared probe scores the same against both streams, so the index block has no influence
  // on ordinary matching.
  EXPECT_EQ(engine.VerifyTemplate(indexed).value(), engine.VerifyTemplate(plain).value());

  Bytes otherFormat = indexed;
  // Changes the format in the second byte. With true the index is then not recognised and the
  // version is 0; with false the format is disregarded and the version is still 3.
  otherFormat[1] = 'B';
  EXPECT_EQ(engine.GetTemplateIndexVersion(otherFormat, true), 0);
  EXPECT_EQ(engine.GetTemplateIndexVersion(otherFormat, false), 3);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(IndexOperations, TheRightPalmRanksFirst) {
  std::vector<EngineVector<Bytes>> gallery;
  for (uint64_t palm = 0; palm < 6; ++palm) {
    // Shots are numbered so that none is used twice: palm 2 has 20 and 21 in the gallery and 22 as
    // its probe.
    const Bytes first = MakeTemplate(palm, 10 * palm);
    const Bytes second = MakeTemplate(palm, 10 * palm + 1);
    gallery.push_back(engine.AppendIndexBlocks(std::array<ByteView, 2>{first, second}, 3).value());
  }
  for (uint64_t palm = 0; palm < 3; ++palm) {
    const Bytes probe = engine.AppendIndexBlock(MakeTemplate(palm, 10 * palm + 2), 3).value();
    // The smallest weighted distance is the best match, hence the minimum.
    const auto best = std::ranges::min_element(gallery, {}, [&](const EngineVector<Bytes>& pair) {
      return engine.CompareIndex(std::array<ByteView, 2>{pair[0], pair[1]}, probe, 3)->score.weighted;
    });
    // The gallery is filled in order of identity, so the position found is the number of the palm.
    EXPECT_EQ(static_cast<uint64_t>(best - gallery.begin()), palm);
  }
}

TEST_F(IndexOperations, CodedIndexesScoreWithTheirOwnWeights) {
  const Bytes first = MakeTemplate(2, 1);
  const Bytes second = MakeTemplate(2, 2);
  const auto coded = engine.AppendIndexBlocks(std::array<ByteView, 2>{first, second}, 4,
                                              {.coding = IndexCoding::kCurvatureAndDirection});
  ASSERT_TRUE(coded);
  EXPECT_EQ(engine.GetTemplateIndexVersion(coded->at(1), true), 4);
  const std::array<ByteView, 1> enrolled{coded->at(0)};
  const auto comparison = engine.CompareCodedIndex(enrolled, coded->at(1));
  ASSERT_TRUE(comparison);
  const IndexDistances& d = comparison->distances;
  // Version 4 weighs the blocks 1, 0, 5, 7 and 5. The second block has no weight, which is why it
  // is absent from the sum.
  EXPECT_EQ(comparison->score.weighted, d[0].spread + 5 * d[2].spread + 7 * d[3].spread + 5 * d[4].spread);
  // Two different shots must lie further apart than the least distance, 1, at least in this block,
  // or the sum above would hardly test the weights.
  EXPECT_GT(d[3].spread, 1U);
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(IndexOperations, ReportFailuresOfTheCallButNotAMissingIndex) {
  const Bytes plain = MakeTemplate(1, 1);
  const std::array<ByteView, 1> streams{plain};
  // The template simply has no index. That is an answer and not a failure, so the queue stays
  // empty.
  EXPECT_EQ(engine.CompareIndex(streams, plain, 3).GetStatus(), IndexStatus::kAbsent);
  EXPECT_TRUE(TakeReports().empty());

  EXPECT_FALSE(engine.CompareIndex(streams, plain, 0));
  ExpectIndexReport(91, 0x314E0001);
  EXPECT_FALSE(engine.AppendIndexBlock(plain, 0));
  ExpectIndexReport(90, 0x314E0001);
  // The inner call appends an index successfully; the outer one is refused because the template
  // already has it.
  EXPECT_FALSE(engine.AppendIndexBlockPlain(engine.AppendIndexBlockPlain(plain).value()));
  ExpectIndexReport(65, 0x314E0001);
  EXPECT_FALSE(engine.AppendIndexBlocks(streams, 4, {.shortPage = true}));
  ExpectIndexReport(100, 0x314E0003);
  // Plotting, in contrast to comparing, does report streams without an index.
  EXPECT_FALSE(engine.PlotIndexData(PlotMode::kBoth, streams, plain));
  ExpectIndexReport(94, 0x314E0011);
  EXPECT_FALSE(engine.GetTemplateIndexVersion(Bytes(16, 'x'), true));
  ExpectIndexReport(92, 0x314E0011);

  const test::MemoryWatch memory;
  {
    // A later allocation is refused, not the first, so that the call already holds memory when it
    // fails. The balance check then shows that it gave that memory back.
    const test::RefusedAllocation refusal(5);
    EXPECT_FALSE(engine.AppendIndexBlock(plain, 3));
  }
  EXPECT_TRUE(memory.Balanced());
  ExpectIndexReport(90, 0x314E0002);
}

TEST_F(IndexOperations, DescriptorsNeedAMatchForTheReference) {
  EXPECT_TRUE(engine.GetTemplateIndexDescriptors().Failed());
  ExpectReport(51, 259);

  const Bytes reference = MakeTemplate(4, 1);
  const Bytes probe = MakeTemplate(4, 2);
  // Preparing the reference is not enough; the descriptors appear only after VerifyTemplate has
  // matched a probe against it.
  ASSERT_TRUE(engine.PrepareMatchData(reference));
  EXPECT_TRUE(engine.GetTemplateIndexDescriptors().Failed());
  ExpectReport(51, 259);

  ASSERT_TRUE(engine.VerifyTemplate(probe));
  const auto matched = engine.GetTemplateIndexDescriptors();
  ASSERT_TRUE(matched);
  // The largest density is 255, as it is for the reference's own descriptors further down.
  EXPECT_EQ(std::ranges::max(matched->density), 255);
  // 8 is the floor for coverage. The check after the loop makes sure that some values rise above
  // it, so a table filled with the floor alone would not pass.
  for (const uint8_t coverage : matched->coverage) EXPECT_GE(coverage, 8);
  EXPECT_TRUE(std::ranges::any_of(matched->coverage, [](uint8_t c) { return c > 8; }));

  // Reads the descriptors from the given template, so no match is needed.
  const auto own = engine.GetIndexDescriptors(reference);
  ASSERT_TRUE(own);
  EXPECT_EQ(std::ranges::max(*own), 255);
  EXPECT_TRUE(TakeReports().empty());

  // Data that is no template gives nothing; a template that cannot be decoded fails.
  EXPECT_FALSE(engine.GetIndexDescriptors(Bytes(64, 'x')));
  EXPECT_TRUE(TakeReports().empty());
  // Half a template still has its beginning and is taken for one, but its content can't be
  // decoded. The 64 bytes of 'x' above are not recognised at all and therefore give an empty
  // answer.
  const Bytes damaged(reference.begin(),
                      reference.begin() + static_cast<std::ptrdiff_t>(reference.size() / 2));
  EXPECT_TRUE(engine.GetIndexDescriptors(damaged).Failed());
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1U);
  EXPECT_EQ(reports[0].function, 48);
}

TEST_F(IndexOperations, WeightsOfEachVersion) {
  // Version 0 yields nothing and no report, while 5, beyond the last version, is reported as an
  // invalid argument.
  EXPECT_FALSE(engine.GetEngineIndexWeights(0));
  EXPECT_TRUE(TakeReports().empty());
  EXPECT_FALSE(engine.GetEngineIndexWeights(5));
  ExpectIndexReport(96, 0x314E0001);

  const std::array<uint32_t, 5> values{7, 6, 5, 4, 3};
  EXPECT_TRUE(engine.SetEngineIndexWeights(3, true, values));
  EXPECT_TRUE(std::ranges::equal(*engine.GetEngineIndexWeights(3), values));
  // Setting the weights of version 3 leaves those of version 2 as they were.
  EXPECT_TRUE(std::ranges::equal(*engine.GetEngineIndexWeights(2), std::array{1, 1, 5, 6, 5}));
  // Five weights are required, one for each block, so four are refused.
  EXPECT_FALSE(engine.SetEngineIndexWeights(2, false, std::span(values).first(4)));
  ExpectIndexReport(95, 0x314E0001);

  // Version 0 with false and no values restores the defaults: version 3 is back at 2, 0, 5, 9 and
  // 6.
  EXPECT_TRUE(engine.SetEngineIndexWeights(0, false, {}));
  EXPECT_TRUE(std::ranges::equal(*engine.GetEngineIndexWeights(3), std::array{2, 0, 5, 9, 6}));
  // The same call with true sets the weights of all four versions to zero.
  EXPECT_TRUE(engine.SetEngineIndexWeights(0, true, {}));
  for (const int version : {1, 2, 3, 4}) {
    EXPECT_TRUE(
        std::ranges::all_of(*engine.GetEngineIndexWeights(version), [](uint32_t w) { return w == 0; }));
  }
  EXPECT_TRUE(TakeReports().empty());
}

TEST_F(IndexOperations, ExtractingOneVersionGivesItsStatus) {
  const Bytes first = engine.AppendIndexBlock(MakeTemplate(1, 1), 3).value();
  const Bytes second = engine.AppendIndexBlock(MakeTemplate(1, 2), 2).value();
  const auto same = engine.ExtractIndexSameVersion(std::array<ByteView, 2>{first, first});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->version, 3);
  EXPECT_EQ(same->records.size(), 2U);
  // Mixed versions, 3 and 2, give a status of their own and no report.
  EXPECT_EQ(engine.ExtractIndexSameVersion(std::array<ByteView, 2>{first, second}).GetStatus(),
            IndexStatus::kInconsistent);
  EXPECT_TRUE(TakeReports().empty());

  // A failed call answers -1 and reports its own cause.
  const std::array<ByteView, 5> tooMany{first, first, first, first, first};
  EXPECT_EQ(engine.ExtractIndexSameVersion(tooMany).GetStatus(), IndexStatus::kInvalidArgument);
  ExpectIndexReport(101, 0x314E0001);
  {
    const test::RefusedAllocation refusal(1);
    // A lack of memory gives the same status as a wrong argument. The reports tell them apart: the
    // detail ends in 2 here and in 1 for the five streams above.
    EXPECT_EQ(engine.ExtractIndexSameVersion(std::array<ByteView, 2>{first, first}).GetStatus(),
              IndexStatus::kInvalidArgument);
    // Confirms that the refusal took effect, since the status alone could have another cause.
    EXPECT_TRUE(refusal.Happened());
  }
  ExpectIndexReport(101, 0x314E0002);
}

TEST_F(IndexOperations, PlotsTheSetsThatTheModeChooses) {
  const Bytes first = engine.AppendIndexBlock(MakeTemplate(1, 1), 3).value();
  const Bytes second = engine.AppendIndexBlock(MakeTemplate(1, 2), 3).value();
  const Bytes input = engine.AppendIndexBlock(MakeTemplate(1, 3), 3).value();
  const auto namesOf = [&](PlotMode mode, std::span<const ByteView> enrolled) {
    std::vector<std::string> names;
    const auto plots = engine.PlotIndexData(mode, enrolled, input);
    // A failed call gives an empty list, which matches none of the expected ones.
    if (!plots) return names;
    for (const IndexPlot& plot : *plots) {
      names.emplace_back(plot.name.data());
      EXPECT_GT(plot.canvas.Width(), 0);
    }
    return names;
  };
  const std::array<ByteView, 1> one{first};
  const std::array<ByteView, 2> two{first, second};
  using Names = std::vector<std::string>;
  EXPECT_EQ(namesOf(PlotMode::kBoth, one), (Names{"_R00", "_I00"}));
  // With two enrolled streams the single plot still shows the first one; the second appears in the
  // combined plot.
  EXPECT_EQ(namesOf(PlotMode::kBothAgain, two), (Names{"_R00", "_I00", "_R00_R01_I00"}));
  EXPECT_EQ(namesOf(PlotMode::kRegistered, two), Names{"_R00"});
  // This mode needs no enrolled streams, so an empty span is accepted.
  EXPECT_EQ(namesOf(PlotMode::kInput, {}), Names{"_I00"});
  EXPECT_TRUE(TakeReports().empty());

  // Modes on either side of the valid range fail without a report, unlike streams that lack an
  // index.
  EXPECT_FALSE(engine.PlotIndexData(PlotMode{4}, one, input));
  EXPECT_FALSE(engine.PlotIndexData(PlotMode{-1}, one, input));
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace kel
