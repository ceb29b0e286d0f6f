// The ranking of enrolment samples from their cross-match scores, and the thresholds that a score or a rank
// is measured against, each at its boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/match_engine.h"
#include "identify/enrolment_record.h"
#include "identify/sample_selection.h"
#include "module/module_fixture.h"
#include "palm_renderer/renderer.h"
#include "support/rendered.h"

namespace kel::test {
namespace {

class CrossMatchRanking : public ModuleFixture {
 protected:
  CrossMatchRanking() {
    module.enrolment.acceptanceScore = -0.2083;
    module.enrolment.consistencyScore = -0.21;
    module.enrolment.selectionOffset = -0.26;
    MatchEngine& engine = *module.engine;
    engine.SetStabilityThreshold(-1);
    const palm::Image image = palm::Render(palm::Palm(1), palm::RandomShot(1));
    EXPECT_EQ(engine.ProcessCapture({.image = ViewOf(image)}).value().verdict, CaptureVerdict::kAccepted);
    const ByteView stream = engine.GetCaptureTemplate().value();
    sample.assign(stream.begin(), stream.end());
  }

  /// What the sample scores as a probe against itself as the reference. Every pair that involves the new
  /// block scores this, since all blocks hold the same template.
  double SelfScore() {
    MatchEngine& engine = *module.engine;
    EXPECT_TRUE(engine.PrepareMatchData(sample));
    engine.SetMatchOption(true);
    const double score = engine.VerifyTemplate(sample).value();
    engine.SetMatchOption(false);
    return score;
  }

  void AppendSample() {
    const ByteView block = sample;
    AppendBlocks(module, record.view, std::span(&block, 1));
  }

  Bytes sample;
  EnrolmentRecord record = OpenEnrolmentRecord(module, nullptr);
  BIRWorkRecord& work = *record.view.work;
};

TEST_F(CrossMatchRanking, ARankIsTheMeanScoreAgainstTheOthersPlusTheAgreements) {
  // A template scores slightly above 0 against itself. The earlier scores below are chosen so that the
  // agreements and the selection hold for any such score from the acceptance score up to 0.2.
  const double s = SelfScore();
  ASSERT_GE(s, module.enrolment.acceptanceScore) << "a template agrees with itself";
  ASSERT_LE(s, 0.2);

  // Three blocks whose scores against each other are kept from earlier calls (row: probe, column:
  // reference); the fourth is admitted now and scores s against each of them both ways.
  for (int i = 0; i < 3; ++i) AppendSample();
  const double earlier[3][3] = {{0, -0.2083, -0.8}, {-0.3, 0, -0.6}, {-0.1, -0.4, 0}};
  for (size_t i = 0; i < 3; ++i) {
    for (size_t j = 0; j < 3; ++j) work.crossMatch[i][j] = earlier[i][j];
  }
  AdmitSample(module, record.view, sample);
  ASSERT_EQ(record.view.blockCount, 4U);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(work.crossMatch[i][3], s);
    EXPECT_EQ(work.crossMatch[3][i], s);
    for (size_t j = 0; j < 3; ++j) EXPECT_EQ(work.crossMatch[i][j], earlier[i][j]) << "not matched again";
  }

  // Agreement is a score of -0.2083 or more: block 0 agrees with block 1 (exactly at it) and block 3, block 1
  // only with block 3, block 2 with blocks 0 and 3, block 3 with all three. Each mean is over the 3 others.
  const double ranks[4] = {(-0.2083 - 0.8 + s) / 3 + 2, (-0.3 - 0.6 + s) / 3 + 1, (-0.1 - 0.4 + s) / 3 + 2,
                           s + 3};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(work.sampleScores[i].blockIndex, i);
    EXPECT_NEAR(work.sampleScores[i].rankingScore, ranks[i], 1e-12) << i;
  }
  // Over that range of s the ranks lie within 1.59..1.73, 0.63..0.77, 1.76..1.90 and 2.79..3.2: the last two
  // reach 1.74, too few to choose three.
  EXPECT_EQ(work.selectedCount, 2U);
}

TEST_F(CrossMatchRanking, AScoreExactlyAtTheConsistencyThresholdIsConsistent) {
  AppendSample();
  const double s = SelfScore();
  module.enrolment.consistencyScore = s;
  AdmitSample(module, record.view, sample);
  EXPECT_EQ(record.view.blockCount, 2U);

  module.enrolment.consistencyScore = std::nextafter(s, std::numeric_limits<double>::infinity());
  AdmitSample(module, record.view, sample);
  EXPECT_EQ(record.view.blockCount, 2U) << "a mismatch is not taken in";
}

TEST_F(CrossMatchRanking, ARankExactlyAtTheSelectionThresholdQualifies) {
  // With three templates per enrolment the threshold is 3 - 1 - 0.26 = 1.74. Small blocks fit.
  const double ranks[] = {0.8, 2.8, 1.74, 1.9};
  for (uint32_t i = 0; i < 4; ++i) {
    const Bytes bytes(100, static_cast<uint8_t>(i));
    const ByteView block = bytes;
    AppendBlocks(module, record.view, std::span(&block, 1));
    work.sampleScores[i] = {.captureSerial = i, .blockIndex = i, .rankingScore = ranks[i]};
  }
  SelectEnrollTemplates(module, record.view);
  std::vector<int> kept;
  for (const ByteView block : record.view.Blocks()) kept.push_back(block[0]);
  EXPECT_EQ(kept, (std::vector{1, 3, 2}));
  EXPECT_EQ(work.selectedCount, 3U);
}

}  // namespace
}  // namespace kel::test
