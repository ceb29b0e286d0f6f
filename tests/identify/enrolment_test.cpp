// The ways of enrolling that no flag or setting of the host selects.
#include "identify/enrolment.h"

#include <gtest/gtest.h>

#include "module/module_fixture.h"
#include "module/process_run.h"
#include "module/records.h"
#include "palm_renderer/renderer.h"

namespace kel::test {
namespace {

class CheckedEnrolment : public ModuleFixture {
 protected:
  CheckedEnrolment() {
    module.checks = {.enabled = 1, .hostRuns = 0};
    module.enrolment = {.capturesPerTemplate = 1, .hostCompletesCapture = 0, .keepRawCaptures = true};
  }

  /// A new enrolment run and record after one capture, whose second check image has that share of the first's
  /// light.
  BIRView Enrol(double secondGain) {
    BeginProcess(module, ProcessMode::kEnrol);
    const palm::Palm hand(1);
    const palm::Image first = palm::Render(hand);
    const palm::Image second = palm::Render(hand, {.lighting = {.gain = secondGain}, .noiseSeed = 1});
    const ZelCapture capture{.width = 640,
                             .height = 480,
                             .planes = {first.pixels.data(), first.pixels.data(), second.pixels.data()}};
    BIRHandle handle = 0;
    EXPECT_EQ(Zel_CreateCaptureBIR(&capture, &handle), kZelOk);

    const InputBIR input{.form = kZelInputHandle, .record = &handle};
    BIRHandle output = 0;
    EXPECT_EQ(CodeOf([&] { CreateTemplate(module, &input, nullptr, &output); }), kZelOk);
    Zel_FreeBIR(handle);
    record_ = OwnedBIR(&GetBIRFromHandle(module, output), {&module});
    return OpenBIRView(module, *record_);
  }

 private:
  OwnedBIR record_;
};

TEST_F(CheckedEnrolment, GoingOnAfterAFlagLogsEveryCheckAndStillRejects) {
  module.checks.continueAfterFlag = 1;
  const BIRView flagged = Enrol(1.25);
  EXPECT_EQ(flagged.work->status, BIRStatus::Withdraw(kZelGuidanceBadPalm));
  EXPECT_EQ(flagged.blockCount, 0U);
  EXPECT_NE(flagged.HeaderValue(), 0);
  EXPECT_TRUE(flagged.work->rawCaptures.empty());
  EXPECT_EQ(module.logs.process.momentThreshold, 1480);
  EXPECT_GT(module.logs.process.segmentCount, 0);

  const BIRView sound = Enrol(0.8);
  EXPECT_EQ(sound.blockCount, 1U);
  EXPECT_EQ(sound.work->rawCaptures.size(), 1U);
}

}  // namespace
}  // namespace kel::test
