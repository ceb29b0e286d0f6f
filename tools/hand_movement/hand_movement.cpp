// Measures how far a hand may move between shots on rendered palms, through the exports and with the example
// host, and prints the tables of the host guide's section on it.
//
//   hand_movement [--palms N] [--threads N]
//
// The first table moves one shot by a known turn, scale or shift from the pose at rest: that shot is verified
// against an enrolment at rest, and enrolled between two shots at rest. The second does the same for turns
// one degree apart. The third gives every shot a pose of its own, as where nothing guides the hand, and
// compares the ways a host can enrol such hands. Palms, poses, light and noise all come from fixed seeds, so
// a build prints the same tables on every run. The palms are drawings: the figures say how the comparison
// copes with movement, not how real hands fare.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "demo/enrolment_reasons.h"
#include "demo/evaluation.h"
#include "host/enrolment.h"
#include "host/matching.h"
#include "host/probe.h"
#include "palm_renderer/renderer.h"

namespace {

using example::Capture;
using example::Record;

/// Palms that the other measurements and tests do not draw.
constexpr uint64_t kFirstIdentity = 70000;
constexpr uint64_t kSeedsPerPalm = 64;
constexpr size_t kDefaultPalms = 100;

/// At the default distance: the pinhole camera's focal length in pixels over the distance in millimetres.
constexpr double kPixelsPerMillimetre = 2.97;

/// A score at the floor is one for which the comparison found no pose better than the one it starts with.
/// Verification hands scores out as floats.
constexpr double kFloor = -0.3;
constexpr double kFloorTolerance = 1e-6;

/// How one shot differs from the pose at rest, the default pose: centred, flat and 55 mm from the sensor.
struct Movement {
  std::string label;
  double turn = 0;   ///< Degrees; palms of even number turn clockwise in the image, the others the other way.
  double scale = 1;  ///< Of the hand in the image, from its distance.
  double shift = 0;  ///< Pixels to the right.
};

palm::Pose PoseAfter(const Movement& movement, size_t palmIndex) {
  const double direction = palmIndex % 2 == 0 ? 1 : -1;
  return {.x = movement.shift / kPixelsPerMillimetre,
          .distance = palm::Pose{}.distance / movement.scale,
          .roll = direction * movement.turn};
}

Movement Turn(int degrees) {
  return {.label = degrees == 0 ? "none" : "turn " + std::to_string(degrees) + "°",
          .turn = static_cast<double>(degrees)};
}

std::vector<Movement> MainMovements() {
  std::vector<Movement> movements;
  for (int turn = 0; turn <= 30; turn += 5) movements.push_back(Turn(turn));
  for (const double scale : {0.8, 0.85, 0.9, 0.95, 1.05, 1.1, 1.15, 1.2}) {
    char label[32];
    std::snprintf(label, sizeof label, "scale %.2f", scale);
    movements.push_back({.label = label, .scale = scale});
  }
  for (const int shift : {15, 30, 60, 90, 120}) {
    char label[48];
    std::snprintf(label, sizeof label, "shift %d px (%.0f mm)", shift, shift / kPixelsPerMillimetre);
    movements.push_back({.label = label, .shift = static_cast<double>(shift)});
  }
  return movements;
}

std::vector<Movement> FineTurns() {
  std::vector<Movement> movements;
  for (int turn = 6; turn <= 14; ++turn) movements.push_back(Turn(turn));
  return movements;
}

/// The largest turn of a hand that nothing guides, either way from straight.
const std::array kUnguidedTurns = {0, 5, 10, 15, 20, 25};
constexpr size_t kUnguidedShots = 5;

/// What became of one palm moved in one way.
struct MovedOutcome {
  bool probeRefused = false;
  bool verified = false;
  bool enrolled = false;    ///< From three shots: at rest, moved, at rest.
  bool pairScored = false;  ///< The first two of those shots each made a sample.
  bool pairAgrees = false;  ///< Their samples agree in both directions.
  bool pairOneWay = false;  ///< One direction, and only one, ends at the floor.
};

/// What became of one palm whose every shot has a pose of its own.
struct UnguidedOutcome {
  std::optional<size_t> shotsForThree;  ///< That an enrolment of three templates took.
  std::optional<size_t> shotsForTwo;
  bool verifiedWithThree = false;
  bool verifiedWithTwo = false;
};

struct PalmResult {
  bool enrolledAtRest = false;
  std::vector<MovedOutcome> main;
  std::vector<MovedOutcome> fine;
  std::vector<UnguidedOutcome> unguided;
};

struct Enrolled {
  std::optional<size_t> shots;  ///< How many it took; none when it did not finish.
  std::optional<Record> templates;
};

Enrolled EnrolFrom(ZelModule module, std::span<const Capture* const> shots) {
  example::Enrolment enrolment(module);
  for (size_t i = 0; i < shots.size() && !enrolment.Hopeless(); ++i) {
    enrolment.Present(*shots[i]);
    if (enrolment.Finished()) return {i + 1, enrolment.MakeTemplates().templates};
  }
  return {};
}

/// The sample that a shot makes as the first of an enrolment; empty when it is refused.
std::vector<uint8_t> SampleOf(ZelModule module, const Capture& shot) {
  example::Enrolment enrolment(module);
  if (enrolment.Present(shot).type != kZelStatusAccepted || enrolment.Samples().Blocks().empty()) return {};
  const example::ByteSpan block = enrolment.Samples().Blocks().front();
  return {block.begin(), block.end()};
}

bool AtFloor(double score) { return score < kFloor + kFloorTolerance; }

/// One thread's modules, set up as the demo sets up its own for still frames.
class Station {
 public:
  Station() {
    demo::SetUpForStillFrames(three_);
    demo::SetUpForStillFrames(two_);
    example::Check(ZelMatch_SetFlags(two_, kZelFlagTemplatesPerEnrolment, 2),
                   "kZelFlagTemplatesPerEnrolment");
  }

  PalmResult Measure(size_t palmIndex, std::span<const Movement> main, std::span<const Movement> fine) const {
    const uint64_t identity = kFirstIdentity + palmIndex;
    const palm::Palm hand(identity);
    const auto seed = [&](uint64_t k) { return identity * kSeedsPerPalm + k; };
    const auto shoot = [&](const palm::Shot& shot) {
      return Capture(example::Planes{.palm = palm::Render(hand, shot).pixels});
    };
    // The moved shots take the seeds, and so the light and noise, of shots 1 and 3 at rest.
    const Capture rest0 = shoot(palm::ShotAt({}, seed(0)));
    const Capture rest1 = shoot(palm::ShotAt({}, seed(1)));
    const Capture rest2 = shoot(palm::ShotAt({}, seed(2)));
    const Enrolled atRest = EnrolFrom(three_, std::array{&rest0, &rest1, &rest2});
    const std::vector<uint8_t> restSample = SampleOf(three_, rest0);

    PalmResult result{.enrolledAtRest = atRest.templates.has_value()};
    const auto measureMoved = [&](const Movement& movement) {
      const palm::Pose pose = PoseAfter(movement, palmIndex);
      const Capture moved1 = shoot(palm::ShotAt(pose, seed(1)));
      const Capture moved3 = shoot(palm::ShotAt(pose, seed(3)));
      MovedOutcome outcome;
      if (atRest.templates) Verify(*atRest.templates, moved3, outcome);
      outcome.enrolled = EnrolFrom(three_, std::array{&rest0, &moved1, &rest2}).shots.has_value();
      const std::vector<uint8_t> movedSample = SampleOf(three_, moved1);
      if (!restSample.empty() && !movedSample.empty()) ComparePair(restSample, movedSample, outcome);
      return outcome;
    };
    std::ranges::transform(main, std::back_inserter(result.main), measureMoved);
    std::ranges::transform(fine, std::back_inserter(result.fine), measureMoved);

    for (size_t row = 0; row < kUnguidedTurns.size(); ++row) {
      const palm::PoseSpread spread{.roll = static_cast<double>(kUnguidedTurns[row])};
      std::vector<Capture> shots;
      for (uint64_t k = 0; k <= kUnguidedShots; ++k) {
        shots.push_back(shoot(palm::RandomShot(seed(8 + row * 8 + k), spread)));
      }
      result.unguided.push_back(MeasureUnguided(shots));
    }
    return result;
  }

 private:
  /// The last shot is the probe.
  UnguidedOutcome MeasureUnguided(const std::vector<Capture>& shots) const {
    std::vector<const Capture*> enrolling;
    for (size_t k = 0; k < kUnguidedShots; ++k) enrolling.push_back(&shots[k]);
    const Capture& probe = shots.back();

    UnguidedOutcome outcome;
    const Enrolled three = EnrolFrom(three_, enrolling);
    outcome.shotsForThree = three.shots;
    if (three.templates) outcome.verifiedWithThree = Verifies(three_, *three.templates, probe);
    const Enrolled two = EnrolFrom(two_, enrolling);
    outcome.shotsForTwo = two.shots;
    if (two.templates) outcome.verifiedWithTwo = Verifies(two_, *two.templates, probe);
    return outcome;
  }

  static bool Verifies(ZelModule module, const Record& templates, const Capture& shot) {
    const example::Run run(module, kZelProcessVerify);
    const Record probe = example::ProcessProbe(module, shot);
    return probe.Accepted() && example::Verify(module, probe, templates).matched;
  }

  void Verify(const Record& templates, const Capture& shot, MovedOutcome& outcome) const {
    const example::Run run(three_, kZelProcessVerify);
    const Record probe = example::ProcessProbe(three_, shot);
    outcome.probeRefused = !probe.Accepted();
    if (!outcome.probeRefused) outcome.verified = example::Verify(three_, probe, templates).matched;
  }

  void ComparePair(example::ByteSpan rest, example::ByteSpan moved, MovedOutcome& outcome) const {
    const example::Run run(three_, kZelProcessVerify);
    const double forward = demo::ScoreSample(three_, moved, rest);
    const double backward = demo::ScoreSample(three_, rest, moved);
    outcome.pairScored = true;
    outcome.pairAgrees = std::min(forward, backward) >= agreement_.acceptance;
    outcome.pairOneWay = AtFloor(forward) != AtFloor(backward);
  }

  const ModuleSettings settings_ = example::MakeExampleSettings();
  const demo::AgreementScores agreement_ = demo::AgreementScores::Of(settings_);
  example::Session three_{example::Session::kPlainSensor, settings_};
  example::Session two_{example::Session::kPlainSensor, settings_};
};

std::vector<PalmResult> MeasureAll(size_t palms, size_t threads, std::span<const Movement> main,
                                   std::span<const Movement> fine) {
  std::vector<PalmResult> results(palms);
  std::atomic<size_t> next = 0;
  const auto work = [&] {
    const Station station;
    for (size_t palm = next++; palm < palms; palm = next++) results[palm] = station.Measure(palm, main, fine);
  };
  std::vector<std::future<void>> workers(std::min(threads, palms));
  for (auto& worker : workers) worker = std::async(std::launch::async, work);
  for (auto& worker : workers) worker.get();
  return results;
}

/// The share of the outcomes for which `counts` holds, among those for which `among` does.
template <typename Outcome, typename Counts, typename Among>
std::string Share(const std::vector<const Outcome*>& outcomes, Counts counts, Among among) {
  size_t count = 0;
  size_t total = 0;
  for (const Outcome* outcome : outcomes) {
    if (!among(*outcome)) continue;
    ++total;
    count += counts(*outcome) ? 1 : 0;
  }
  if (total == 0) return "–";
  char text[16];
  std::snprintf(text, sizeof text, "%.0f%%", 100.0 * static_cast<double>(count) / static_cast<double>(total));
  return text;
}

template <typename Outcome, typename Counts>
std::string Share(const std::vector<const Outcome*>& outcomes, Counts counts) {
  return Share(outcomes, counts, [](const Outcome&) { return true; });
}

void PrintRow(const std::vector<std::string>& cells) {
  std::string row = "|";
  for (const std::string& cell : cells) row += " " + cell + " |";
  std::printf("%s\n", row.c_str());
}

void PrintHeader(const std::vector<std::string>& titles) {
  PrintRow(titles);
  std::string rule = "|";
  for (size_t i = 0; i < titles.size(); ++i) rule += "---|";
  std::printf("%s\n", rule.c_str());
}

void PrintMoved(std::span<const Movement> movements, const std::vector<PalmResult>& results,
                std::vector<MovedOutcome> PalmResult::*table) {
  PrintHeader({"Between shots", "Verified", "Probes refused", "Enrolled from 3 shots",
               "Pairs of shots that agree", "Pairs at the floor one way only"});
  const auto scored = [](const MovedOutcome& o) { return o.pairScored; };
  for (size_t m = 0; m < movements.size(); ++m) {
    std::vector<const MovedOutcome*> enrolledAtRest;
    std::vector<const MovedOutcome*> every;
    for (const PalmResult& palm : results) {
      every.push_back(&(palm.*table)[m]);
      if (palm.enrolledAtRest) enrolledAtRest.push_back(&(palm.*table)[m]);
    }
    PrintRow({movements[m].label, Share(enrolledAtRest, [](const MovedOutcome& o) { return o.verified; }),
              Share(enrolledAtRest, [](const MovedOutcome& o) { return o.probeRefused; }),
              Share(every, [](const MovedOutcome& o) { return o.enrolled; }),
              Share(
                  every, [](const MovedOutcome& o) { return o.pairAgrees; }, scored),
              Share(
                  every, [](const MovedOutcome& o) { return o.pairOneWay; }, scored)});
  }
}

void PrintUnguided(const std::vector<PalmResult>& results) {
  PrintHeader({"Turn of each shot", "Enrolled, 3 templates, 3 shots", "3 templates, up to 5 shots",
               "2 templates, 3 shots", "2 templates, up to 5 shots", "Verified, 3 templates",
               "Verified, 2 templates"});
  const auto within = [](const std::optional<size_t>& shots, size_t limit) {
    return shots && *shots <= limit;
  };
  for (size_t row = 0; row < kUnguidedTurns.size(); ++row) {
    std::vector<const UnguidedOutcome*> outcomes;
    for (const PalmResult& palm : results) outcomes.push_back(&palm.unguided[row]);
    const int turn = kUnguidedTurns[row];
    PrintRow({turn == 0 ? "none" : "up to " + std::to_string(turn) + "°",
              Share(outcomes, [&](const UnguidedOutcome& o) { return within(o.shotsForThree, 3); }),
              Share(outcomes, [&](const UnguidedOutcome& o) { return within(o.shotsForThree, 5); }),
              Share(outcomes, [&](const UnguidedOutcome& o) { return within(o.shotsForTwo, 3); }),
              Share(outcomes, [&](const UnguidedOutcome& o) { return within(o.shotsForTwo, 5); }),
              Share(
                  outcomes, [](const UnguidedOutcome& o) { return o.verifiedWithThree; },
                  [](const UnguidedOutcome& o) { return o.shotsForThree.has_value(); }),
              Share(
                  outcomes, [](const UnguidedOutcome& o) { return o.verifiedWithTwo; },
                  [](const UnguidedOutcome& o) { return o.shotsForTwo.has_value(); })});
  }
}

void PrintTables(std::span<const Movement> main, std::span<const Movement> fine,
                 const std::vector<PalmResult>& results) {
  size_t enrolledAtRest = 0;
  for (const PalmResult& palm : results) enrolledAtRest += palm.enrolledAtRest ? 1 : 0;
  std::printf("%zu rendered palms; %zu enrolled at rest, and are the palms whose moved shots are verified.\n",
              results.size(), enrolledAtRest);
  std::printf("Example settings: verified at level %u (%.4f); enrolment scores %.4f and %.4f.\n\n",
              example::kDefaultFarLevel, example::kThresholds[example::kDefaultFarLevel],
              demo::AgreementScores::Of(example::MakeExampleSettings()).acceptance,
              demo::AgreementScores::Of(example::MakeExampleSettings()).consistency);
  std::printf("One shot moved from the pose at rest:\n\n");
  PrintMoved(main, results, &PalmResult::main);
  std::printf("\nTurns one degree apart:\n\n");
  PrintMoved(fine, results, &PalmResult::fine);
  std::printf("\nEvery shot in a pose of its own, shifted by up to 6.5 mm and 6%% of the distance:\n\n");
  PrintUnguided(results);
}

std::optional<size_t> ParseCount(std::string_view text) {
  size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value == 0) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  size_t palms = kDefaultPalms;
  size_t threads = std::max(std::thread::hardware_concurrency(), 1U);
  bool understood = argc % 2 == 1;
  for (int i = 1; understood && i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    const auto value = ParseCount(argv[i + 1]);
    understood = value && (option == "--palms" || option == "--threads");
    if (understood) (option == "--palms" ? palms : threads) = *value;
  }
  if (!understood) {
    std::fprintf(stderr, "usage: hand_movement [--palms N] [--threads N]\n");
    return 2;
  }
  const std::vector<Movement> main = MainMovements();
  const std::vector<Movement> fine = FineTurns();
  PrintTables(main, fine, MeasureAll(palms, threads, main, fine));
  return 0;
}
