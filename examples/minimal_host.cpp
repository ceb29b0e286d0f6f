// The README's host: enrols a palm from three captures, then verifies a fourth.
#include <cstdio>
#include <cstdlib>

#include "host/enrolment.h"
#include "host/matching.h"
#include "host/probe.h"
#include "palm_renderer/renderer.h"

using namespace example;

namespace {

/// Stands in for the sensor.
Capture TakeCapture(uint64_t shot) {
  return Capture(Planes{.palm = palm::Render(palm::Palm(1), palm::RandomShot(shot)).pixels});
}

}  // namespace

int main() {
  const Session module;

  const Capture samples[] = {TakeCapture(1), TakeCapture(2), TakeCapture(3)};
  const std::optional<Record> enrolled = Enrol(module, samples);  // Store enrolled->Data().

  const Run run(module, kZelProcessVerify);
  const Record probe = ProcessProbe(module, TakeCapture(4));
  const bool matched = enrolled && probe.Accepted() && Verify(module, probe, *enrolled).matched;

  std::puts(matched ? "match" : "no match");
  return matched ? EXIT_SUCCESS : EXIT_FAILURE;
}
