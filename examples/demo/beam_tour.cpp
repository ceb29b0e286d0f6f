/*
 * Takes a beam sensor from calibration through distance checks and enrolment to verification, and
 * states the expected outcome of each check and verification. One session serves the whole tour,
 * and the helpers open a run of the fitting kind on its module for each step. Calibration comes
 * before the first capture.
 */
#include <cstdio>

#include "demo/rendered_sensor.h"
#include "demo/report.h"
#include "demo/tours.h"
#include "host/session.h"

namespace demo {
namespace {

using namespace example;

// The check is far cheaper than a capture, so a host repeats it until the hand is in place. An enrolment
// wants 50 to 70 mm; other runs are more lenient.
void CheckDistance(ZelModule module, const palm::Palm& hand, double distance, uint32_t expectedGuidance) {
  // Declared first, the run is destroyed last, after the capture and the answer record.
  const Run run(module, kZelProcessEnrol);
  const Capture capture = CaptureWithBeams(hand, distance, 0);
  const BIRHandle handle = capture.Handle();
  Record answer(module);
  int32_t usable = 0;
  Check(ZelMatch_DistImageCheck(module, &handle, answer.Output(), &usable), "ZelMatch_DistImageCheck");
  std::printf("  hand at %.0f mm: %s\n", distance,
              usable != 0 ? "in range" : DescribeStatus(answer.Status()));
  Expect(answer.Status().guidance == expectedGuidance, "other guidance");
}

bool VerifyAt(ZelModule module, const char* name, const palm::Palm& hand, double distance,
              const Record& templates) {
  const Run run(module, kZelProcessVerify);
  // The distance also serves as the last argument, cut to whole millimetres, so captures at 48 and
  // 70 mm differ in that too.
  const Capture capture = CaptureWithBeams(hand, distance, static_cast<uint64_t>(distance));
  const Verification result = Verify(module, MakeProbe(module, capture), templates);
  std::printf("  verify %s at %.0f mm: %s\n", name, distance, Describe(result).c_str());
  return result.matched;
}

}  // namespace

void TourBeamSensor() {
  std::printf("\nA sensor with beams and a wide-angle lens\n");
  const Session module(kBeamSensor);
  CalibrateBeamSensor(module);

  const palm::Palm hand(10);
  CheckDistance(module, hand, 85, kZelGuidanceMoveCloser);
  CheckDistance(module, hand, 42, kZelGuidanceMoveAway);
  // Of the three distances only 58 mm lies within the 50 to 70 mm of an enrolment. It has an
  // expected guidance as well, so guidance alone does not mean that the hand is out of range.
  CheckDistance(module, hand, 58, kZelGuidanceCaptureAgain);

  const Record templates = EnrolWithBeams(module, hand, 0);
  std::printf("  enrol it there: %zu templates\n", templates.Blocks().size());
  // 48 mm would be too close for an enrolment, but a verification accepts it.
  Expect(VerifyAt(module, "it", hand, 48, templates), "a match");
  Expect(VerifyAt(module, "it", hand, 70, templates), "a match");
  // 58 mm suits even an enrolment, so the distance is no reason for this refusal: the palm is
  // another one.
  Expect(!VerifyAt(module, "a stranger", palm::Palm(11), 58, templates), "no match");
}

}  // namespace demo
