#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "../template/stream_builder.h"
#include "compaction/aligning_coder.h"
#include "compaction/chain_pruning.h"
#include "compaction/compact_form_a.h"
#include "compaction/size_reduction.h"
#include "lines.h"
#include "matching/all_pairs.h"
#include "support/memory_watch.h"
#include "support/synthetic_palm.h"
#include "template/template_editing.h"

namespace kel::test {
namespace {

using enum ReductionSearch;

Bytes Capture(uint64_t palm, uint64_t view) {
  return Serialise(DrawFeatures(MakePalm(palm), TypicalView(view)));
}

/// Captures of one palm, the first marked for a mask, as enrolment hands them to the reduction.
EngineVector<Bytes> MarkedCaptures(size_t count) {
  EngineVector<Bytes> captures;
  while (captures.size() < count) captures.push_back(Capture(1, captures.size() + 1));
  ErrorRecord error;
  return *SetTemplateMask(ViewsOf(captures), std::nullopt, {}, {}, error);
}

/// The distance of a probe from each capture in a template.
std::array<double, 3> Distances(ByteView stream, ByteView probe) {
  MatchParams params;
  MatchResult result = InitMatchResult(params);
  ErrorRecord error;
  EXPECT_TRUE(MatchSerialisedTemplates(stream, probe, result, params, error));
  return result.pairDistances;
}

TEST(LineDifference, KeepsOnlyWhatRetainedLinesDoNotExplain) {
  constexpr ListSize kSize{100, 100};
  const SegmentList referenceLines =
      DenseLines(kSize, {
                            Chain({{10, 10}, {49, 10}}),  // seen whole
                            Chain({{10, 30}, {49, 30}}),  // less than half seen
                            Chain({{10, 50}, {12, 50}}),  // too short to count
                            Chain({{10, 70}, {89, 70}}),  // cut in two by the mask
                        });
  const SegmentList seen = DenseLines(kSize, {Chain({{10, 12}, {70, 12}}), Chain({{10, 30}, {28, 30}}),
                                              Chain({{10, 50}, {20, 50}}), Chain({{30, 70}, {89, 70}})});
  Image mask(kSize);
  for (int x = 40; x < 50; ++x) mask(x, 70) = kMaskSet;

  ErrorRecord error;
  const auto reference =
      PrepareMatchRecord(MatchSide::kInput, referenceLines, DrawOutline(kSize), {}, {}, error);
  const auto difference = CodeDiffLines(seen, reference.value(), mask, 2, error).value();
  EXPECT_EQ(difference.deleted, (EngineVector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(difference.added.segment, (EngineVector<Segment>{Chain({{50, 12}, {70, 12}}), seen.segment[1],
                                                             seen.segment[2], Chain({{30, 70}, {39, 70}})}));
}

TEST(AligningCoder, AMovedCopyAddsAlmostNothing) {
  const SyntheticPalm palm = MakePalm(2);
  const std::vector<Bytes> captures{Serialise(DrawFeatures(palm)),
                                    Serialise(DrawFeatures(palm, {.degrees = 4, .shift = {3, -2}}))};
  ErrorRecord error;
  AligningCoder coder;
  PageList pages = *DecodeTemplate(ViewsOf(captures), error);
  ASSERT_TRUE(EncodePageList(VeinKind::kVariant, {}, &coder, pages, error));
  const auto& variant = std::get<Variant>(FindPage<VeinPage>(pages, 1)->stored);
  EXPECT_LE(variant.lines.segment.size(), 4U);
  EXPECT_LE(variant.deleted.size(), 4U);
}

TEST(AligningCoder, KeptAlignmentsChangeNoByte) {
  ErrorRecord error;
  const PageList pages = *DecodeTemplate(ViewsOf(MarkedCaptures(3)), error);
  const auto encode = [&](AligningCoder& coder, double tolerance) {
    return EncodeTemplate(pages, {VeinKind::kVariant, {}, {.veinTolerance = tolerance}, &coder}, error)
        .value()
        .bytes;
  };
  AligningCoder used;
  AligningCoder fresh;
  const Bytes fine = encode(used, 0.25);
  const Bytes coarse = encode(used, 2);
  EXPECT_LT(coarse.size(), fine.size());
  EXPECT_EQ(coarse, encode(fresh, 2));
}

TEST(ReduceTemplateSize, EveryCaptureStillTellsItsPalm) {
  const auto captures = MarkedCaptures(3);
  ErrorRecord error;
  const auto compact = ReduceTemplateSize(ViewsOf(captures), {.firstLimit = 900}, {}, error);
  ASSERT_TRUE(compact);
  EXPECT_LE(compact->stored.size(), 900U);

  const PageList pages = *DecodeTemplate(compact->stored, error);
  std::vector<int> types;
  for (const TemplatePage& page : pages) types.push_back(static_cast<int>(GetPageType(page)));
  EXPECT_EQ(types, (std::vector{8, 2, 9, 8, 8, 15}));
  EXPECT_EQ(FindPage<MaskPage>(pages)->attr, MaskForm::kPolygon);
  for (const double distance : Distances(compact->stored, Capture(1, 9))) EXPECT_LT(distance, 0.18);
  for (const double distance : Distances(compact->stored, Capture(2, 9))) EXPECT_GT(distance, 0.2);
}

TEST(ReduceTemplateSize, PacksOnlyAboveTheSecondLimit) {
  const auto captures = MarkedCaptures(2);
  ErrorRecord error;
  const auto reduce = [&](int firstLimit, size_t secondLimit) {
    return ReduceTemplateSize(ViewsOf(captures),
                              {firstLimit, 5, static_cast<uint16_t>(secondLimit), kCoarsest}, {}, error);
  };
  const auto plain = reduce(1024, 1024);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->stored[5], 4);
  EXPECT_EQ(plain->plain[5], 0);
  const auto atLimit = reduce(1024, plain->stored.size());
  ASSERT_TRUE(atLimit);
  EXPECT_EQ(atLimit->stored, plain->stored);

  const auto packed = reduce(1024, plain->stored.size() - 1);
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->stored[5], 5);
  EXPECT_LT(packed->stored.size(), plain->stored.size());
  EXPECT_TRUE(UnpackPageStreamA(packed->stored, 2048, error));

  EXPECT_FALSE(reduce(50, 1024) || reduce(1024, 50) || error.set);
  EXPECT_TRUE(reduce(1024, 0).Failed());
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

TEST(ReduceTemplateSize, ARefusedAllocationIsRecordedAndLeaksNothing) {
  const auto captures = MarkedCaptures(2);
  const auto streams = ViewsOf(captures);
  const auto reduce = [&](ErrorRecord& error) {
    static_cast<void>(ReduceTemplateSize(streams, {1024, kFlagBytePacked, 500, kCoarsest}, {}, error));
  };
  const MemoryWatch memory;
  ErrorRecord unhindered;
  reduce(unhindered);
  const int64_t requests = memory.Requests();
  for (int64_t request = requests; request > 0; request -= requests / 40) {
    const RefusedAllocation refusal(request);
    ErrorRecord error;
    EXPECT_THROW(reduce(error), std::bad_alloc) << request;
    EXPECT_EQ(error.code, ErrorCode::kOutOfMemory) << request;
  }
  EXPECT_TRUE(memory.Balanced());
}

TEST(ReduceTemplateSize, LeavesASingleChainCodeUnstamped) {
  const auto captures = MarkedCaptures(1);
  ErrorRecord error;
  const auto compact = ReduceTemplateSize(ViewsOf(captures), {2000, 3, 2000}, {}, error);
  ASSERT_TRUE(compact);
  EXPECT_EQ(DecodeFeatureSet(compact->stored, error)->veins.at(0).size, (ListSize{140, 140}));
  EXPECT_FALSE(ReduceTemplateSize(ViewsOf(captures), {2000, 1, 100, kCoarsest}, {}, error) || error.set);
}

TEST(ReduceRecordsToSize, EachTakesTheFinestTryThatFitsItsShare) {
  const std::vector<Bytes> captures{Capture(1, 1), Capture(2, 2)};
  const auto firstThatFits = [](const Bytes& capture, size_t budget) {
    ErrorRecord error;
    for (int step = 1; step <= 32; ++step) {
      const TemplateEncoding encoding{.kind = VeinKind::kVector, .options = {.veinTolerance = step / 32.0}};
      Bytes bytes = EncodeTemplate(*DecodeTemplate(capture, error), encoding, error).value().bytes;
      if (bytes.size() <= budget) return bytes;
    }
    return Bytes();
  };
  ErrorRecord error;
  const auto reduced = ReduceRecordsToSize(ViewsOf(captures), 1400, kFinest, {}, error);
  ASSERT_TRUE(reduced);
  EXPECT_EQ(reduced->at(0), firstThatFits(captures[0], 700));
  EXPECT_EQ(reduced->at(1), firstThatFits(captures[1], 1400 - reduced->at(0).size()));
  EXPECT_FALSE(ReduceRecordsToSize(ViewsOf(captures), 100, kCoarsest, {}, error) || error.set);
}

TEST(ChainPruning, RemovesLooseChainsInTheOrderOfTheirScores) {
  // Values rise with the score. 0 and 2 are loose but for their junction; 3 and 4 meet end to end.
  const SegmentList chains = DenseLines({100, 60}, {
                                                       Chain({{40, 50}, {60, 50}}, 6),
                                                       Chain({{20, 20}, {30, 20}}, 3),
                                                       Chain({{30, 20}, {45, 20}}, 4),
                                                       Chain({{5, 5}, {6, 5}}, 0),
                                                       Chain({{5, 5}, {5, 8}}, 1),
                                                       Chain({{5, 5}, {9, 9}}, 2),
                                                       Chain({{40, 40}, {50, 40}}, 5),
                                                   });
  const auto survivors = [](int limit, SegmentList list) {
    ErrorRecord error;
    EXPECT_TRUE(PruneChainList(limit, list, error));
    std::vector<int> values;
    for (const Segment& chain : list.segment) values.push_back(chain.val);
    return values;
  };
  EXPECT_EQ(survivors(1, chains), (std::vector{6, 3, 4, 0, 1, 2, 5}));
  EXPECT_EQ(survivors(2, chains), (std::vector{0, 1, 2, 5, 6}));
  EXPECT_EQ(survivors(9, chains), (std::vector{0, 1, 2}));

  // A loop at the centre scores 0, not 0 / 0; its two ends meet, so it stays.
  SegmentList withLoop = chains;
  withLoop.segment.push_back(Chain({{50, 50}, {53, 50}, {53, 53}, {50, 50}}, 9));
  EXPECT_EQ(survivors(2, withLoop), (std::vector{9, 0, 1, 2, 5, 6}));
}

TEST(ChainPruning, AFailureIsNoResult) {
  const Bytes withoutWidth = Join({Tag(), Page(5, Join({Words({0, 12, 0, 0, 1, 0}), {3, 4, 9, 0, 0}}))});
  ErrorRecord error;
  EXPECT_TRUE(PruneChainRecord(withoutWidth, 2, {}, error).Failed());
}

TEST(SetTemplateMask, ChangesOnlyTheFirstTemplate) {
  const std::vector<Bytes> captures{Capture(1, 1), Capture(1, 2)};
  ErrorRecord error;
  const auto masked = SetTemplateMask(ViewsOf(captures), MaskRectangle{0, 0, 64, 32}, {}, {}, error);
  ASSERT_TRUE(masked);
  EXPECT_EQ(DecodeFeatureSet(masked->at(0), error)->masks.at(0).linelist.segment.at(0).point.at(2),
            (Point{70, 35}));
  EXPECT_EQ(masked->at(1), captures[1]);

  const std::vector<Bytes> withoutVeins{Join({Tag(), OutlinePage()})};
  EXPECT_FALSE(SetTemplateMask(ViewsOf(withoutVeins), std::nullopt, {}, {}, error) || error.set);
}

}  // namespace
}  // namespace kel::test
