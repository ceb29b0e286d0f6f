// Modules share nothing. The thread sanitizer makes the most of this test.
#include <gtest/gtest.h>

#include <future>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "host/enrolment.h"
#include "host/index_mode.h"
#include "host/matching.h"
#include "host/probe.h"
#include "host/unpacking.h"
#include "support/beam_sensor.h"

namespace kel::test {
namespace {

/// The stored record, and the scores of the verification and the identification.
using Results = std::tuple<Template, double, double>;

/// The whole life of a module with workers of its own.
Results EnrolAndRecognise(int identity) {
  const example::Session module(kBeamSensor, SettingsFor(SearchMode::kPool));
  CameraCalibration calibration = RenderedCalibration();
  ZelMatch_SetParams(module, kZelParamCameraCalibration, &calibration, sizeof calibration);
  example::EnableIndexMode(module);

  const palm::Palm hand(identity);
  const example::Record stored = example::Enrol(module, CapturesOf(hand, 1, 3)).value();
  const example::Record enrolled = example::UnpackTemplates(module, stored);

  const example::Capture capture = CaptureOf(hand, 9);
  const example::Run run(module, kZelProcessIdentify);
  const example::Record probe = example::ProcessProbe(module, capture);
  const example::Verification verified = example::Verify(module, probe, enrolled);
  EXPECT_TRUE(verified.matched);
  const example::Hit hit = example::Identify(module, probe, {&enrolled, 1}, {.useIndex = true}).hits.at(0);
  return {Template(stored.Data().begin(), stored.Data().end()), verified.score, hit.score};
}

TEST(TwoModulesOnTwoThreads, GiveWhatEachGivesAlone) {
  const MemoryWatch memory;
  // Side by side first, so that nothing has been set up by an earlier call.
  std::future<Results> other = std::async(std::launch::async, EnrolAndRecognise, 2);
  const Results own = EnrolAndRecognise(1);
  const Results others = other.get();
  EXPECT_EQ(own, EnrolAndRecognise(1));
  EXPECT_EQ(others, EnrolAndRecognise(2));
  EXPECT_TRUE(memory.Balanced());
}

}  // namespace
}  // namespace kel::test
