/*
 * Checks the reports that failing engine calls leave in the queue: their fields, their order, and
 * the operation and cause they name. A test provokes a failure by a bad argument, a result that
 * does not exist yet or a refused allocation, then takes the reports out by the engine's handle.
 * The last test drives a FailureReporter directly, without going through an engine call.
 */
#include <functional>

#include "engine_fixture.h"
#include "support/memory_watch.h"

namespace kel {
namespace {

using FailureReport = test::EngineTest;

TEST_F(FailureReport, HasTheDocumentedShape) {
  EXPECT_FALSE(engine.SetImageSize({31, 480}));
  // The refused size of 31 by 480 leaves the previous size in force.
  EXPECT_EQ(engine.GetImageSize(), (Size{640, 480}));

  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 1U);
  const LLCErrorInfo& report = reports[0];
  EXPECT_EQ(report.level, 3U);
  EXPECT_EQ(report.code, 0x3040001U);
  EXPECT_EQ(report.category, 768U);
  EXPECT_EQ(report.origin, 1U);
  EXPECT_EQ(report.function, 1);
  EXPECT_EQ(report.values[0], 0x48410002U);
  // The low half repeats the report's point, below a fixed 1 in the high half.
  EXPECT_EQ(report.values[1], 0x10000U | report.point);
  EXPECT_EQ(report.values[2] >> 16, 1U);
}

TEST_F(FailureReport, NamesTheRefusingOperation) {
  struct Case {
    // The number that the report must carry as its function. The code beside it is 2 where an
    // argument is refused and 259 where a result is asked for before anything has produced it.
    int operation;
    uint32_t code;
    std::function<bool(MatchEngine&)> succeeds;
  };
  // The cases share one engine. Those with code 259 rely on no capture or match having taken
  // place, so a case that succeeds in either must not be added before them.
  const Case cases[] = {
      {3, 2, [](auto& e) { return !!e.SetExposureModel({.referenceLevel = 0}); }},
      {4, 2, [](auto& e) { return !!e.SetForegroundParams(60, 0.51, 40); }},
      {7, 2, [](auto& e) { return !!e.SetCameraIntrinsics({}); }},
      {10, 2, [](auto& e) { return !!e.SetDistanceMethod(3); }},
      {11, 2, [](auto& e) { return !!e.SetCorrectedCopyKind(4); }},
      {12, 2, [](auto& e) { return !!e.SetLineImageOption(-2); }},
      {13, 2, [](auto& e) { return !!e.SetExtractScale(0.0, 1); }},
      {14, 2, [](auto& e) { return !!e.SetEnrollCounts(0, 1); }},
      {15, 2, [](auto& e) { return !!e.SetMatchParamMode(5); }},
      {16, 259, [](auto& e) { return !!e.GetPairDetailTable(); }},
      {23, 2,
       [](auto& e) {
         return !!e.MeasureSpotDistance(Image({640, 480}));
       }},
      {25, 2, [](auto& e) { return !!e.SetSpotParams(256, 3); }},
      {29, 259, [](auto& e) { return !!e.GetLineImage(); }},
      {34, 259, [](auto& e) { return !!e.GetTemplateRecords(); }},
      {37, 259, [](auto& e) { return !!e.GetCaptureTemplate(); }},
      {40, 259, [](auto& e) { return !!e.GetMatchScores(); }},
      {41, 2, [](auto& e) { return !!e.SetPairDetailEnable(0); }},
      {52, 259, [](auto& e) { return !!e.MeasureMaskRegion(); }},
      {69, 2, [](auto& e) { return !!e.ReadTemplateTag(Bytes(1)); }},
      {70, 2, [](auto& e) { return !!e.GetFirstBlockType(Bytes(3)); }},
      {79, 2, [](auto& e) { return !!e.SetFormatFlag(2); }},
      {80, 2, [](auto& e) { return !!e.SetCorrectionMode(3); }},
      {82, 2, [](auto& e) { return !!e.SetHandPoseMode(4); }},
      {89, 2, [](auto& e) { return !!e.SetHostCaptureData({.flags = kZelHostPose}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_FALSE(c.succeeds(engine));
    // Also empties the queue, so the next case is judged by its own report.
    ExpectReport(c.operation, c.code);
  }
}

TEST_F(FailureReport, GoesFromTheInnermostOperationOutwards) {
  const palm::Image image = RenderPalm(1, 1);
  // Created after the image is rendered, so that the refusal meets the engine's first allocation
  // and not the renderer's.
  const test::RefusedAllocation refusal(1);
  EXPECT_FALSE(engine.ProcessCapture({test::ViewOf(image)}));

  const auto reports = TakeReports();
  ASSERT_EQ(reports.size(), 2U);
  // Operation 56 failed inside the capture and reports the lack of memory. Operation 36, the
  // capture itself, follows with the more general code 4.
  EXPECT_EQ(reports[0].function, 56);
  EXPECT_EQ(reports[0].code, 0x3020001U);
  EXPECT_EQ(reports[0].values[0], 0x48410001U);
  EXPECT_EQ(reports[1].function, 36);
  EXPECT_EQ(reports[1].code, 0x3040001U);
  EXPECT_EQ(reports[1].values[0], 0x48410004U);
}

TEST_F(FailureReport, NamesTheStageThatRanOutOfMemory) {
  const palm::Image image = RenderPalm(1, 1);
  // An accepted capture comes first because a fresh engine would fail in operation 56, as in the
  // test above. Here the refusal has to reach a stage of the capture proper.
  ASSERT_EQ(Process(image), CaptureVerdict::kAccepted);
  {
    const test::RefusedAllocation refusal(3);
    EXPECT_FALSE(engine.ProcessCapture({test::ViewOf(image)}));
  }

  const auto reports = TakeReports();
  ASSERT_FALSE(reports.empty());
  // Reports run from the innermost operation outwards, so the last one belongs to the capture.
  const LLCErrorInfo& report = reports.back();
  EXPECT_EQ(report.function, 36);
  EXPECT_EQ(report.code, 0x3020001U);
  EXPECT_EQ(report.values[0], 0x48410001U);
  // The high half is 1 for a plain refused setting, as in the first test. Here it must differ and
  // the low half must be filled, which is how the report tells where the memory ran out.
  EXPECT_NE(report.values[2] >> 16, 1U);
  EXPECT_NE(report.values[2] & 0xFFFF, 0U);
  // The failure is not lasting: the same image is accepted as soon as memory is available.
  EXPECT_EQ(Process(image), CaptureVerdict::kAccepted);
}

TEST_F(FailureReport, IgnoresWhatAnEarlierOperationLeftUnreported) {
  // This call fails without a report. The next failure must then report its own cause alone, with
  // nothing left over from this one.
  EXPECT_FALSE(engine.GetTemplateBlobKind(Bytes(2)));
  EXPECT_TRUE(TakeReports().empty());
  EXPECT_FALSE(engine.GetMatchScores());
  ExpectReport(40, 259);
}

TEST_F(FailureReport, MapsIndexStatuses) {
  // Uses the fixture's handle, since TakeReports looks under that one.
  FailureReporter reporter(kHandle);
  // Status -2 becomes the code that also stands for refused memory, 0x3020001. The detail differs
  // from the engine's own: it starts with 0x314E, not 0x4841.
  for (const auto& [status, code, detail] : {std::tuple{-2, 0x3020001U, 0x314E0002U},
                                             {2, 0x203000AU, 0x314E0012U},
                                             {5, 0x3040001U, 0x314E00FFU}}) {
    EXPECT_FALSE(Status(reporter.ReportIndexError(Operation::kCompareIndex, status)));
    const LLCErrorInfo report = TakeReports().at(0);
    EXPECT_EQ(report.code, code);
    EXPECT_EQ(report.values[0], detail);
  }
}

}  // namespace
}  // namespace kel
