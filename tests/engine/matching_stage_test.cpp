/*
 * Scores rendered palms against each other through the engine. A reference goes in through
 * PrepareMatchData, and probes are then scored against it, higher meaning more alike. The prepared
 * reference, the last scores and the flags live in the fixture's engine, so the order of calls
 * within a test matters.
 */
#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "engine_fixture.h"
#include "support/memory_watch.h"

namespace kel {
namespace {

using MatchingStage = test::EngineTest;

TEST_F(MatchingStage, TellsPalmsApartInBothLineMapModes) {
  for (const uint32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // Set before the templates are made, because the mode decides their kind: they are two-stage
    // in mode 1 alone.
    engine.SetFlagPairB(mode, 1);
    const Bytes reference = MakeTemplate(1, 1);
    const Bytes same = MakeTemplate(1, 2);
    const Bytes other = MakeTemplate(2, 3);
    EXPECT_EQ(engine.IsTwoStageTemplate(reference), mode == 1);

    ASSERT_TRUE(engine.PrepareMatchData(reference));
    // The other palm goes first, so that the scores read back below are those of the last call,
    // for the same palm.
    EXPECT_LT(engine.VerifyTemplate(other).value(), -0.21);
    const double score = engine.VerifyTemplate(same).value();
    EXPECT_GT(score, -0.182);
    EXPECT_EQ(engine.GetMatchScores()->front(), score);
  }
}

/// A hand without veins, painted with the finest stripes, or grid, that extraction still resolves.
palm::Image RenderPatternedHand(bool crossed) {
  // One stripe every 10 pixels.
  constexpr double kRadiansPerPixel = 2 * kPi / 10;
  const palm::Palm hand(99, {.veinContrast = 0});
  const palm::Image silhouette = palm::RenderSilhouette(hand);
  palm::Image image = palm::Render(hand);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Uncrossed, the 1 never undercuts the sine, which leaves plain stripes along x. Crossed,
      // the lower wave wins, so a pixel is bright only where both are.
      const double wave =
          std::min(std::sin(x * kRadiansPerPixel), crossed ? std::sin(y * kRadiansPerPixel) : 1);
      if (silhouette.At(x, y) != 0) image.At(x, y) = Truncate<uint8_t>(image.At(x, y) + 25 * wave);
    }
  }
  return image;
}

// The denser the lines, the nearer every point of a palm lies to one of them.
TEST_F(MatchingStage, DensePatternsMatchNoPalm) {
  for (const uint32_t mode : {0, 1}) {
    engine.SetFlagPairB(mode, 1);
    const Bytes palms[] = {MakeTemplate(1, 1), MakeTemplate(2, 2), MakeTemplate(3, 3), MakeTemplate(4, 4)};
    for (const bool crossed : {false, true}) {
      ASSERT_EQ(Process(RenderPatternedHand(crossed)), CaptureVerdict::kAccepted);
      // The pattern is the reference here and the real palms are the probes.
      ASSERT_TRUE(engine.PrepareMatchData(engine.GetCaptureTemplate().value()));
      for (const Bytes& other : palms)
        EXPECT_LT(engine.VerifyTemplate(other).value(), -0.21) << mode << crossed;
    }
  }
}

TEST_F(MatchingStage, HypothesisMatchersTakePreparedRecords) {
  const Bytes reference = MakeTemplate(1, 1);
  const auto same = engine.BuildProbeRecords(MakeTemplate(1, 2));
  const auto other = engine.BuildProbeRecords(MakeTemplate(2, 3));
  ASSERT_TRUE(engine.PrepareMatchData(reference));
  EXPECT_GT(engine.MatchRecordArray(same.value()).value(), engine.MatchRecordArray(other.value()).value());
  EXPECT_EQ(engine.GetChosenMatcher(), 1U);

  // Values out of range are moved into it: 0, 1 and 30 read back as 1, 2 and 25, while 5 stays.
  engine.SetFamilyMatchers({0, 1, 30, 5});
  EXPECT_EQ(engine.GetFamilyMatchers(), (FamilyMatchers{1, 2, 25, 5}));
}

TEST_F(MatchingStage, AFailureLeavesNothingOfEarlierMatches) {
  const Bytes stream = MakeTemplate(1, 1);
  ASSERT_TRUE(engine.PrepareMatchData(stream));
  EXPECT_GE(engine.VerifyTemplate(stream).value(), 0.0);
  // Half a template fails, and must also clear the scores of the success before it.
  EXPECT_FALSE(engine.VerifyTemplate(ByteView(stream).first(stream.size() / 2)));
  EXPECT_FALSE(engine.GetMatchScores());

  {
    // The refusal ends with this block, so the last check fails for want of a reference, not of
    // memory.
    const test::RefusedAllocation refusal(1);
    EXPECT_FALSE(engine.PrepareMatchData(stream));
  }
  EXPECT_FALSE(engine.VerifyTemplate(stream));
}

TEST_F(MatchingStage, FormatFlagComesFromTheTagOrTheFlagWord) {
  struct Case {
    char letter;
    uint16_t flagWord;
    bool formatFlag;
  };
  Bytes stream = MakeTemplate(1, 1);
  // M and L settle the flag whatever the word says: 0x0018 gives true with M but false with 2.
  // With 2 the word decides, and only 0x0018 gives false here.
  for (const Case& c : {Case{'M', 0x0018, true}, Case{'L', 0x2018, false}, Case{'2', 0x2018, true},
                        Case{'2', 0x0018, false}, Case{'2', 0x0010, true}}) {
    stream[1] = c.letter;
    ASSERT_EQ(engine.SetTemplateBlobKind(std::array{MutableByteView(stream)}, c.flagWord),
              StreamResult::kDone);
    EXPECT_EQ(engine.GetTemplateFormat(stream)->formatFlag, c.formatFlag) << c.letter << ' ' << c.flagWord;
  }
  stream[1] = '?';
  EXPECT_FALSE(engine.GetTemplateFormat(stream));
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace
}  // namespace kel
