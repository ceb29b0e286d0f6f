/*
 * Enrols fifty rendered palms on a beam sensor, then searches them for one of their number and for
 * a palm that is not among them. One Session serves the whole tour, and it is calibrated and
 * switched to index mode before EnrolGallery runs. Gallery position i holds the palm with identity
 * kFirstIdentity + i, which lets TourIndexMode check a hit by its position.
 */
#include <algorithm>
#include <cstdio>
#include <vector>

#include "demo/rendered_sensor.h"
#include "demo/report.h"
#include "demo/tours.h"
#include "host/index_mode.h"
#include "host/session.h"
#include "host/unpacking.h"

namespace demo {
namespace {

using namespace example;

// Up to 40 candidates are all compared, whatever their index.
constexpr size_t kPalms = 50;
constexpr uint64_t kFirstIdentity = 100;

ModuleSettings MakeSettings() {
  ModuleSettings settings = MakeExampleSettings();
  settings.workers.workerCount = 2;
  settings.preselection.minimumKeep = 5;  // So that even this small gallery is thinned out.
  return settings;
}

std::vector<Record> EnrolGallery(ZelModule module) {
  std::printf("  enrol %zu palms ", kPalms);
  std::vector<Record> gallery;
  for (size_t i = 0; i < kPalms; ++i) {
    // The packed record is the one to store; only the unpacked one can be matched.
    const Record packed = EnrolWithBeams(module, palm::Palm(kFirstIdentity + i), i);
    gallery.push_back(UnpackTemplates(module, packed));
    std::printf(".");
  }
  std::printf("\n");
  return gallery;
}

// A position past the gallery makes a stranger: 50 gives identity 150, one beyond the last
// enrolled, 149.
std::vector<Hit> Find(ZelModule module, const char* name, size_t position,
                      const std::vector<Record>& gallery) {
  const Run run(module, kZelProcessIdentify);
  const Capture capture = CaptureWithBeams(palm::Palm(kFirstIdentity + position), 55, 1000);
  const Identification result = Identify(module, MakeProbe(module, capture), gallery, {.useIndex = true});
  // Candidates that were not compared have a zero `valid`, so this shows how far the gallery was
  // thinned out.
  const auto compared =
      std::ranges::count_if(result.outcomes, [](const MatchOutcome& outcome) { return outcome.valid != 0; });
  std::printf("  identify %s: %s (%d candidates compared)\n", name, Describe(result).c_str(),
              static_cast<int>(compared));
  return result.hits;
}

}  // namespace

void TourIndexMode() {
  std::printf("\nThe same sensor in index mode, with two worker threads\n");
  const Session module(kBeamSensor, MakeSettings());
  CalibrateBeamSensor(module);
  EnableIndexMode(module);

  const std::vector<Record> gallery = EnrolGallery(module);
  const std::vector<Hit> hits = Find(module, "palm 37", 37, gallery);
  // The size is tested first because front() must not be called on an empty vector.
  Expect(hits.size() == 1 && hits.front().position == 37, "that palm");
  Expect(Find(module, "a stranger", kPalms, gallery).empty(), "nobody");
}

}  // namespace demo
