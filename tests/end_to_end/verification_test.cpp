#include <bit>
#include <string>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "host/enrolment.h"
#include "host/probe.h"

namespace kel::test {
namespace {

constexpr uint32_t kFloorWord = 0xBE99999A;

const Template& Probe() { return TemplateOf(0, 0); }
const Template& Genuine() { return TemplateOf(0, 1); }
const Template& Stranger() { return TemplateOf(1, 1); }

TEST(Verification, AnEnrolledPalmVerifiesAndAStrangerDoesNot) {
  const Host host;
  const palm::Palm hand(11);
  const auto enrolled = example::Enrol(host, CapturesOf(hand, 1, 5));
  ASSERT_TRUE(enrolled);
  Templates templates;
  for (const auto block : enrolled->Blocks()) templates.emplace_back(block.begin(), block.end());

  const example::Run run(host, kZelProcessVerify);
  const auto verify = [&](const palm::Palm& shown) {
    const example::Record probe = example::ProcessProbe(host, CaptureOf(shown, 9));
    const auto block = probe.Blocks().at(0);
    return CallVerify(host, {block.begin(), block.end()}, templates);
  };
  const VerifyAnswer stranger = verify(palm::Palm(12));
  EXPECT_EQ(stranger.code, kZelOk);
  EXPECT_EQ(stranger.matched, 0U);
  EXPECT_EQ(stranger.outcome.securityLevel, 1000U);
  EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount), 6U);

  const VerifyAnswer genuine = verify(hand);
  EXPECT_EQ(genuine.code, kZelOk);
  EXPECT_EQ(genuine.matched, 1U);
  EXPECT_EQ(genuine.outcome.similarity, genuine.Score());
  EXPECT_EQ(genuine.outcome.threshold, example::kThresholds[2]);
  EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount), 0U);
}

TEST(Verification, TheLevelChoosesTheThreshold) {
  const double score = CallVerify(Host(kBeamSensor), Probe(), {Genuine()}).Score();
  ModuleSettings settings = example::MakeExampleSettings();
  example::SetThresholds(settings, {score + 0.02, score + 1e-5, score - 1e-5, score - 0.02, score - 0.04});
  const Host host(kBeamSensor, settings);
  for (uint32_t level = 0; level < 5; ++level) {
    EXPECT_EQ(CallVerify(host, Probe(), {Genuine()}, level).matched, level >= 2 ? 1U : 0U) << level;
  }
}

TEST(Verification, StopsAtTheFirstMatchUnlessAllAreToBeScored) {
  Host host(kBeamSensor);
  const example::Run run(host, kZelProcessVerify);
  const Templates five{Stranger(), Genuine(), Stranger(), Stranger(), Probe()};
  const VerifyAnswer first = CallVerify(host, Probe(), five);
  ComparisonLog log = TakeComparisonLog(host);
  EXPECT_EQ(first.matched, 1U);
  EXPECT_EQ(log.scores[1], first.Score());
  EXPECT_EQ(log.scores[2], 0);

  ZelMatch_SetFlags(host, kZelFlagScoreAllTemplates, 1);
  const VerifyAnswer all = CallVerify(host, Probe(), five);
  log = TakeComparisonLog(host);
  EXPECT_EQ(all.matched, 1U);
  EXPECT_GT(all.Score(), first.Score());
  EXPECT_EQ(log.scores[2], log.scores[0]);
  EXPECT_EQ(log.descriptors[0][0], 0);
}

TEST(Verification, TheLogDescribesBothSides) {
  Host host(kBeamSensor);
  Template relabelled = Genuine();
  relabelled[1] = 'L';
  {
    const example::Run run(host, kZelProcessVerify);
    ASSERT_EQ(CallVerify(host, Probe(), {relabelled, Stranger(), Stranger(), Stranger()}).code, kZelOk);
  }
  ASSERT_EQ(host.matchLogs.size(), 1U);
  EXPECT_EQ(std::string(host.processLogs.at(0).tag, 2), "VP");
  EXPECT_EQ(std::string(host.matchLogs[0].tag, 2), "VM");
  const ComparisonLog& log = host.matchLogs[0].comparison;
  EXPECT_EQ(log.enrolledTag, 'H' | 'L' << 8);
  EXPECT_EQ(log.probeTag, 'H' | 'M' << 8);
  EXPECT_EQ(log.probeKind & 0x8600, 0x8600);
  EXPECT_EQ(log.probeEntryCount, 2);
  EXPECT_EQ(log.enrolledEntryCount, 6);
  EXPECT_EQ(log.enrolledEntries[4].veins.pageType, 5);
  EXPECT_EQ(log.threshold, static_cast<float>(example::kThresholds[2]));
}

// A compact template holds all captures of its enrolment, and so more records than a slot of the log.
TEST(Verification, EachTemplateKeepsToItsSlotOfTheLog) {
  Host host;
  ZelMatch_SetFlags(host, kZelFlagEnrolMode, kZelEnrolModeCompact);
  const auto compact = example::Enrol(host, CapturesOf(palm::Palm(11), 1, 5));
  ASSERT_TRUE(compact);
  const auto block = compact->Blocks().at(0);
  const Template all(block.begin(), block.end());
  ZelMatch_SetFlags(host, kZelFlagEnrolMode, kZelEnrolModePlain);

  const example::Run run(host, kZelProcessVerify);
  CallVerify(host, Probe(), {Genuine()});
  const ComparisonLog alone = TakeComparisonLog(host);
  CallVerify(host, Probe(), {all, Genuine()});
  const ComparisonLog log = TakeComparisonLog(host);
  EXPECT_EQ(log.enrolledEntryCount, 2 * kZelEntriesPerSlot);
  const VeinLogEntry& veins = log.enrolledEntries[kZelEntriesPerSlot].veins;
  EXPECT_EQ(veins.pageType, alone.enrolledEntries[0].veins.pageType);
  EXPECT_EQ(veins.pointCount, alone.enrolledEntries[0].veins.pointCount);
  const OutlineLogEntry& outline = log.enrolledEntries[kZelEntriesPerSlot + 1].outline;
  EXPECT_EQ(outline.pageType, alone.enrolledEntries[1].outline.pageType);
  EXPECT_EQ(outline.area, alone.enrolledEntries[1].outline.area);
}

TEST(Verification, TheFloorMatchesNoThreshold) {
  ModuleSettings settings = example::MakeExampleSettings();
  example::SetThresholds(settings, {-1, -1, -1, -1, -1});
  const VerifyAnswer answer = CallVerify(Host(kBeamSensor, settings), Probe(), {{}, {}});
  EXPECT_EQ(answer.code, kZelOk);
  EXPECT_EQ(answer.matched, 0U);
  EXPECT_EQ(answer.farWord, kFloorWord);
  EXPECT_EQ(answer.outcome.valid, 0U);
}

TEST(Verification, NoFailureLeavesAMatch) {
  const Host host(kBeamSensor);
  ZelMatch_SetFlags(host, kZelFlagScoreAllTemplates, 1);
  const Template cut(Genuine().begin(), Genuine().begin() + 40);
  Template unknownTag = Genuine();
  unknownTag[1] = 'V';
  const struct {
    VerifyAnswer answer;
    uint32_t code;
  } cases[] = {
      {CallVerify(host, Probe(), {Genuine(), TemplateOf(0, 1, Stages::kOne)}), kZelErrorTemplateKind},
      {CallVerify(host, Probe(), {Genuine(), unknownTag}), kZelErrorProcessing},
      {CallVerify(host, cut, {Genuine()}), kZelErrorArgument},
      {CallVerify(host, Probe(), {}), kZelErrorArgument},
      {CallVerify(host, Probe(), {Genuine()}, 5), kZelErrorArgument},
      {CallVerify(Host(kBeamSensor, ModuleSettings{}), Probe(), {Probe()}), kZelErrorProcessing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.code, c.code) << &c - cases;
    EXPECT_EQ(c.answer.matched, 0U) << &c - cases;
  }

  for (const ZelModule module : {ZelModule{host}, ZelModule{}}) {
    uint32_t matched = 1;
    EXPECT_EQ(ZelMatch_VerifyMatch(module, {}, {}, {}, {}, {}, {}, &matched, {}, {}, {}, {}),
              module != nullptr ? kZelErrorArgument : kZelErrorNoModule);
    EXPECT_EQ(matched, 0U);
  }
}

TEST(Verification, OnlyATwoStageHLProbeServesOneStageTemplates) {
  const Host host(kBeamSensor);
  Template probe = Probe();
  probe[1] = 'L';
  const Templates oneStage{TemplateOf(0, 1, Stages::kOne)};
  EXPECT_EQ(CallVerify(host, probe, oneStage).code, kZelOk);
  ZelMatch_SetFlags(host, kZelFlagEnrolMode, kZelEnrolModeCompact);
  EXPECT_EQ(CallVerify(host, probe, oneStage).code, kZelErrorTemplateKind);
}

TEST(Verification, TheAbortCallbackEndsIt) {
  Host host(kBeamSensor);
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  ZelMatch_SetFlags(host, kZelFlagScoreAllTemplates, 1);
  const auto abortAt = [&](int poll, uint32_t answer) {
    const AbortScript script(host, poll, answer);
    return CallVerify(host, Probe(), {Genuine(), Genuine()});
  };
  const VerifyAnswer quiet = abortAt(1, kZelAbortQuietly);
  EXPECT_EQ(quiet.code, kZelOk);
  EXPECT_EQ(quiet.matched, 0U);
  EXPECT_EQ(quiet.farWord, kFloorWord);
  ASSERT_EQ(host.traces.size(), 1U);
  EXPECT_TRUE(host.traces[0].ends_with(" , F:00001 \n")) << host.traces[0];

  const VerifyAnswer afterAMatch = abortAt(3, 77);
  EXPECT_EQ(afterAMatch.code, 77U);
  EXPECT_EQ(afterAMatch.matched, 0U);
}

TEST(Verification, FarWordsAreTheBitsOfAFloat) {
  EXPECT_EQ(ZelMatch_ConvSimilarity2FAR(nullptr, -0.3), kFloorWord);
  EXPECT_EQ(ZelMatch_ConvFAR2Similarity(nullptr, kFloorWord), -0.30000001192092896);
}

TEST(TemplateInspection, TellsFormatStagesAndIndex) {
  const Host host(kBeamSensor);
  using Fields = std::array<uint32_t, 8>;
  const auto inspect = [&](const Template& bytes, uint32_t mode, uint32_t code) {
    auto found = std::bit_cast<TemplateInspection>(Fields{9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(ZelMatch_HVDCheck(host, bytes.data(), static_cast<uint32_t>(bytes.size()), &found, mode), code);
    return std::bit_cast<Fields>(found);
  };
  Template otherFamily = Probe();
  otherFamily[1] = 'B';
  EXPECT_EQ(inspect(Probe(), 0, kZelOk), (Fields{1, 1, 30, 0, 0, 1, 2, 3}));
  EXPECT_EQ(inspect(TemplateOf(0, 1, Stages::kOne), 0, kZelOk), (Fields{1, 0, 30, 0, 0, 1, 0, 0}));
  EXPECT_EQ(inspect(otherFamily, 0, kZelOk), (Fields{0, 1, 30, 0, 0, 1, 0, 0}));
  EXPECT_EQ(inspect(Probe(), 1, kZelOk), (Fields{9, 9, 9, 9, 9, 1, 9, 9}));
  EXPECT_EQ(inspect({'H', 'L'}, 0, kZelErrorProcessing), (Fields{1, 9, 9, 9, 9, 0, 9, 9}));
  EXPECT_EQ(inspect({}, 0, kZelErrorProcessing), (Fields{9, 9, 9, 9, 9, 9, 9, 9}));
}

}  // namespace
}  // namespace kel::test
