/*
 * Drives a MatchEngine through single captures and enrolments and checks what is left behind: the
 * template, the light level, host data, the crop box, beam distances and the template records. The
 * fixture's engine accepts a palm from its first frame, so a test needs no warm-up frames. State
 * carries over from one call to the next, so the order of calls within a test is part of what it
 * checks. Failures show up as an empty result and as queued reports, which the tests take out and
 * compare. The last test exercises SampleSlotTable without an engine.
 */
#include <algorithm>

#include "engine_fixture.h"
#include "support/memory_watch.h"

namespace kel {
namespace {

using test::ViewOf;
using CaptureStages = test::EngineTest;

// The ambient rendering supplies an image of the size the engine expects, and its pixels are then
// zeroed. A capture of it therefore gets past the size check and is turned down for its content.
palm::Image Blank() {
  palm::Image image = palm::RenderAmbient(palm::Palm(1));
  std::ranges::fill(image.pixels, 0);
  return image;
}

// Version and mode are set before the capture because the template is stamped while it is made.
// The 113 after the dash returns as the fifth byte of the extension; the trailing blanks do no
// harm.
TEST_F(CaptureStages, StampsTheTemplateAndDropsItAtTheNextCapture) {
  engine.SetEngineVersionNumber("V30L00-113  ");
  engine.SetMatchMode(7);
  const Bytes stream = MakeTemplate(1, 1);
  const ByteView info = *engine.FindTemplateExtension(stream, ExtensionId{2});
  EXPECT_EQ(Bytes(info.begin(), info.end()), (Bytes{2, 3, 3, 0x47, 113, 0}));
  EXPECT_EQ(engine.GetTemplateFormat(stream)->tag, FormatTag::kH2);
  EXPECT_FALSE(engine.GetTemplateFormat(stream)->formatFlag);
  EXPECT_GT(engine.GetBestCapture().quality, 0);

  // A capture that is not accepted still drops the earlier template, so a caller can't mistake an
  // old template for the result of the latest capture.
  EXPECT_NE(Process(Blank()), CaptureVerdict::kAccepted);
  EXPECT_FALSE(engine.GetCaptureTemplate());
}

TEST_F(CaptureStages, RefusesAnImageOfAnotherSize) {
  EXPECT_FALSE(engine.ProcessCapture({Image({320, 240})}));
  const palm::Image image = RenderPalm(1, 1);
  // The main image has the right size here, so it is the ambient image alone that makes the call
  // fail.
  EXPECT_FALSE(engine.ProcessCapture({.image = ViewOf(image), .ambient = Image({320, 240})}));
}

TEST_F(CaptureStages, AsksForMoreOrLessLight) {
  for (const auto& [gain, verdict] :
       {std::pair{0.3, CaptureVerdict::kLightRaised}, {2.5, CaptureVerdict::kLightLowered}}) {
    // Exposure state outlasts a capture. Without the reset, the second gain would be judged after
    // the adjustment made for the first.
    engine.ResetExposure();
    const palm::Image image = palm::Render(palm::Palm(1), {.lighting = {.gain = gain}});
    int level = 30;
    EXPECT_EQ(engine.ProcessCapture({.image = ViewOf(image), .illuminationLevel = &level})->verdict, verdict);
    // The engine writes the new level through the pointer. For gain 0.3 both sides are true, so
    // the level must have risen above 30; for 2.5 both are false, and the next check rules out an
    // unchanged 30.
    EXPECT_EQ(level > 30, gain < 1);
    EXPECT_NE(level, 30);
  }
}

TEST_F(CaptureStages, AHostImageServesOneCapture) {
  const palm::Image hand = RenderPalm(1, 1);
  ASSERT_TRUE(engine.SetHostCaptureData({.flags = kZelHostImage, .image = hand.pixels.data()}));
  // The blank frame is accepted because the host image is used in its place. The second blank is
  // turned down, which shows that the host image was used up, and the real palm after it shows
  // that normal captures work again.
  EXPECT_EQ(Process(Blank()), CaptureVerdict::kAccepted);
  EXPECT_NE(Process(Blank()), CaptureVerdict::kAccepted);
  EXPECT_EQ(Process(hand), CaptureVerdict::kAccepted);
}

TEST_F(CaptureStages, AHostImageDoesNotOutliveACaptureThatRunsOutOfMemory) {
  const palm::Image hand = RenderPalm(1, 1);
  const palm::Image blank = Blank();
  ASSERT_TRUE(engine.SetHostCaptureData({.flags = kZelHostImage, .image = hand.pixels.data()}));
  // Armed after the host data is stored, so that the refusal falls into the capture and not into
  // SetHostCaptureData.
  ZelTest_RefuseAllocation(1);
  EXPECT_FALSE(engine.ProcessCapture({.image = ViewOf(blank), .ambient = ViewOf(blank)}));

  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 2U);
  // The inner operation reports the lack of memory, ending in 1, and the outer one adds its own
  // report, ending in 4.
  EXPECT_EQ(reports[0].values[0], 0x48410001U);
  EXPECT_EQ(reports[1].values[0], 0x48410004U);
  // Had the host image survived the failed capture, this blank frame would be accepted, as in the
  // test before.
  EXPECT_NE(Process(blank), CaptureVerdict::kAccepted);
}

TEST_F(CaptureStages, RefusedHostDataChangesNothing) {
  ASSERT_TRUE(engine.SetCorrectionMode(1));
  // 700 and 710 exceed both image dimensions, 640 and 480, so this box can't lie within the image.
  const HandPoseResult pose{.handBox = {700, 710, 0, 10}};
  EXPECT_FALSE(engine.SetHostCaptureData({.flags = kZelHostPoseWithBox, .pose = &pose}));
  ExpectReport(89, 259);
  EXPECT_FALSE(engine.GetHostCaptureData());
}

TEST_F(CaptureStages, AHostImageThatCannotBeCopiedChangesNeitherModeNorPose) {
  ASSERT_TRUE(engine.SetCorrectionMode(1));
  const palm::Image hand = RenderPalm(1, 1);
  const HandPoseResult pose{.handBox = {10, 210, 10, 210}};
  ZelTest_RefuseAllocation(1);
  EXPECT_FALSE(engine.SetHostCaptureData(
      {.flags = kZelHostImage | kZelHostPoseWithBox, .pose = &pose, .boxImage = hand.pixels.data()}, 2));
  ExpectReport(89, 1);
  // The call passed 2 as its second argument, yet mode 1 from the start of the test is still in
  // force: nothing is committed before the copy has succeeded.
  EXPECT_EQ(engine.GetCorrectionMode(), CorrectionMode::kPostureModel);
  EXPECT_FALSE(engine.GetHostCaptureData());
}

TEST_F(CaptureStages, CropBoxComesBackInWholeReducedPixels) {
  ASSERT_TRUE(engine.SetCropBox({.box = {10, 21, 203, 199}, .output = {200, 196}}));
  // Position and size are each rounded down to a multiple of 4: 10 becomes 8, 21 becomes 20, 203
  // becomes 200 and 199 becomes 196.
  EXPECT_EQ(engine.GetCropBox()->box, (Box{8, 20, 200, 196}));
  EXPECT_EQ(engine.GetCropBox()->output, (Size{200, 196}));
}

TEST_F(CaptureStages, MeasuresAndComparesTheDistance) {
  const palm::Palm hand(1);
  const palm::Shot shot;
  ASSERT_TRUE(engine.SetSensorGeometry(shot.camera.Calibration(), palm::Calibration(palm::MakeBeams())));
  const palm::Image spots = palm::RenderDistanceImage(hand, shot);
  // A comparison needs an earlier measurement to compare with. Before the first
  // MeasureSpotDistance, both this call and the beam distances come back empty.
  EXPECT_FALSE(engine.CompareSpotDistance(ViewOf(spots)));
  EXPECT_FALSE(engine.GetBeamDistances());

  EXPECT_NEAR(*engine.MeasureSpotDistance(ViewOf(spots)), shot.pose.distance, 0.5);
  EXPECT_EQ(engine.GetBeamDistances()->foundSpots, 4);
  // Projecting the beam's place on the hand through the same shot gives the expected pixel
  // independently of the engine's own spot search.
  const palm::Point firstSpot = palm::Project({-15, -15}, shot);
  EXPECT_NEAR(engine.GetBeamSpotPixels()->front().x, firstSpot.x, 1);
  EXPECT_NEAR(engine.GetBeamSpotPixels()->front().y, firstSpot.y, 1);

  EXPECT_EQ(engine.CompareSpotDistance(ViewOf(spots)), SpotAgreement::kSame);
  const palm::Image moved = palm::RenderDistanceImage(hand, {.pose = {.distance = 63}});
  EXPECT_EQ(engine.CompareSpotDistance(ViewOf(moved)), SpotAgreement::kDifferent);
}

TEST_F(CaptureStages, EnrolmentKeepsTheBetterCaptureOfAnUnbrokenSeries) {
  const auto enrol = [&](const palm::Image& image) {
    return engine.ProcessEnrollCapture({ViewOf(image)}).value();
  };
  const palm::Image faint = palm::Render(palm::Palm(1, {.veinContrast = 0.5}));
  const palm::Image clear = palm::Render(palm::Palm(1));

  EXPECT_EQ(enrol(clear).state, CaptureState::kCandidate);
  // The blank frame breaks the series, so the clear capture before it no longer counts. The faint
  // one then starts a new series, and the next clear one completes it.
  EXPECT_EQ(enrol(Blank()).state, std::nullopt);
  EXPECT_EQ(enrol(faint).verdict, CaptureVerdict::kCandidateKept);
  EXPECT_EQ(enrol(clear).state, CaptureState::kEnrolled);
  // The index counts from 0 within the series: faint is 0 and clear is 1, so the better capture
  // won although it came second.
  EXPECT_EQ(engine.GetBestCapture().index, 1);
  // Kept as a copy, to show below that a surplus capture after the enrolment leaves the record as
  // it was.
  const Bytes made = engine.GetTemplateRecords()->front().templateBytes;

  const CaptureOutcome surplus = enrol(faint);
  EXPECT_EQ(surplus.verdict, CaptureVerdict::kAccepted);
  EXPECT_EQ(surplus.state, std::nullopt);
  EXPECT_EQ(engine.GetTemplateRecords()->front().templateBytes, made);

  ASSERT_EQ(Process(clear), CaptureVerdict::kAccepted);
  // An ordinary capture of the clear image gives the same bytes, so the enrolled template was made
  // from that image and not from the faint one.
  EXPECT_TRUE(std::ranges::equal(*engine.GetCaptureTemplate(), made));
}

TEST_F(CaptureStages, EnrolmentWaitsForANewSeriesAfterEachTemplate) {
  const auto enrol = [&](uint64_t shot) {
    return engine.ProcessEnrollCapture({ViewOf(RenderPalm(1, shot))});
  };
  // Two captures make a template and two templates complete the enrolment, so four counted
  // captures are needed; shot 3 falls between the series and is not one of them.
  ASSERT_TRUE(engine.SetEnrollCounts(2, 2));
  EXPECT_EQ(enrol(1)->verdict, CaptureVerdict::kCandidateKept);
  EXPECT_EQ(enrol(2)->verdict, CaptureVerdict::kTemplateMade);
  // The records are withheld until the last template is made, even though the first one exists by
  // now.
  EXPECT_FALSE(engine.GetTemplateRecords());
  ExpectReport(34, 259);

  // Until the caller starts the next series, a capture is rated and nothing of it is kept.
  const CaptureOutcome held = enrol(3).value();
  EXPECT_EQ(held.verdict, CaptureVerdict::kCapturesComplete);
  EXPECT_EQ(held.state, std::nullopt);
  EXPECT_TRUE(engine.GetFirstCandidate()->empty());

  // Opens the second series without discarding the first template, as the two records at the end
  // show.
  ASSERT_TRUE(engine.ResetCaptureCount());
  EXPECT_EQ(enrol(4)->verdict, CaptureVerdict::kCandidateKept);
  EXPECT_FALSE(engine.GetFirstCandidate()->empty());
  const CaptureOutcome last = enrol(5).value();
  EXPECT_EQ(last.verdict, CaptureVerdict::kAccepted);
  EXPECT_EQ(last.state, CaptureState::kEnrolled);
  const auto templates = engine.GetTemplateRecords().value();
  ASSERT_EQ(templates.size(), 2U);
  for (const Candidate& made : templates) {
    EXPECT_EQ(engine.GetCaptureInfo(made.templateBytes, CaptureInfoField::kMatchingMode)->value, 2U);
  }
}

TEST_F(CaptureStages, ASetUpThatFailedIsTriedAgain) {
  {
    // The refusal is confined to this block, so the second attempt below has memory again.
    const test::RefusedAllocation refusal(1);
    EXPECT_FALSE(engine.ResetCaptureSequence());
  }
  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 2U);
  EXPECT_EQ(reports[0].function, 59);
  EXPECT_EQ(reports[0].code, 0x3020001U);
  EXPECT_EQ(reports[1].function, 21);
  EXPECT_EQ(reports[1].values[0], 0x48410004U);
  // The failed set-up leaves no crop box behind, and asking for one is itself reported as a
  // failure.
  EXPECT_FALSE(engine.GetCropBox());
  ExpectReport(31, 259);

  EXPECT_TRUE(engine.ResetCaptureSequence());
  EXPECT_TRUE(engine.GetCropBox());
  EXPECT_EQ(Process(RenderPalm(1, 1)), CaptureVerdict::kAccepted);
}

TEST_F(CaptureStages, SampleSlotsCanBeSwitchedOnDuringAnEnrolment) {
  engine.SetMatchMode(3);
  const palm::Image image = RenderPalm(1, 1);
  // Captured before the feature is switched on, so this candidate carries no rating.
  ASSERT_TRUE(engine.ProcessEnrollCapture({ViewOf(image)}));
  engine.SetSampleSlotFeature(true);
  ASSERT_TRUE(engine.ProcessEnrollCapture({ViewOf(image)}));
  // On equal quality the first capture wins, and that one was never rated.
  engine.SetSlotEntry(0, 1);
  EXPECT_FALSE(engine.GetSampleSlots());
  ExpectReport(99, 259);

  // With a single capture per enrolment, the winner is bound to be one taken while the feature is
  // on, so slot 0 now has an entry to read.
  ASSERT_TRUE(engine.SetEnrollCounts(1, 1));
  engine.SetCaptureSlots(4, std::array{100U, 100U, 100U}, std::nullopt);
  ASSERT_TRUE(engine.ProcessEnrollCapture({ViewOf(image)}));
  engine.SetSlotEntry(0, 1);
  EXPECT_NE(engine.GetSampleSlots().value().entries[0]->flags & kQuantityRepeats, 0U);
}

TEST_F(CaptureStages, ReleasingFreesEverythingAndLeavesTheEngineUsable) {
  const test::MemoryWatch memory;
  const palm::Image image = RenderPalm(1, 1);
  ASSERT_TRUE(engine.ProcessEnrollCapture({ViewOf(image)}));
  ASSERT_EQ(Process(image), CaptureVerdict::kAccepted);
  ASSERT_TRUE(engine.PrepareMatchData(*engine.GetCaptureTemplate()));
  engine.ReleaseEngine();
  // The rendered image is still alive here, so a balanced count concerns the engine's memory. The
  // capture after it shows that the engine sets itself up again without help.
  EXPECT_TRUE(memory.Balanced());
  EXPECT_EQ(Process(image), CaptureVerdict::kAccepted);
}

TEST(SampleSlotTable, StateFollowsTheObjections) {
  struct Case {
    uint32_t first, second;
    SampleState state;
  };
  // The total of the flags does not decide the state: 0 and 3 make a doubtful table, while 1 and
  // 2, also three in all, make a poor one.
  for (const Case& c : {Case{0, 0, SampleState::kClean}, Case{1, 1, SampleState::kDoubtful},
                        Case{0, 3, SampleState::kDoubtful}, Case{1, 2, SampleState::kPoor}}) {
    SampleSlotTable table;
    table.Set(0, 2, QuantityRating{.flagCount = c.first});
    // One of the two entries is still missing, so there is no state yet.
    EXPECT_EQ(table.State(), std::nullopt);
    // Index 7 is beyond a table of two and lands in the last entry, which is where the final check
    // finds this rating.
    table.Set(7, 2, QuantityRating{.flagCount = c.second});
    // A count of 5 and a negative index or count are ignored. Had one of these calls cleared an
    // entry, the state below would be missing.
    table.Set(0, 5, std::nullopt);
    table.Set(-1, 2, std::nullopt);
    table.Set(0, -1, std::nullopt);
    EXPECT_EQ(table.State(), c.state);

    // An enrolment without samples writes no entry, and has nothing to object to.
    table.Set(0, 0, std::nullopt);
    EXPECT_TRUE(table.Entries().empty());
    EXPECT_EQ(table.State(), SampleState::kClean);
    // Going back to two entries clears entry 0 but brings back entry 1 with its old rating: a
    // count of 0 hides the entries and does not erase them.
    table.Set(0, 2, std::nullopt);
    EXPECT_EQ(table.Entries()[1]->flagCount, c.second);
  }
}

}  // namespace
}  // namespace kel
