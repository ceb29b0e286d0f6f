// Measures how far a hand may move between shots on rendered palms, through the exports and with the example
// host, and prints the tables of the host guide's section on it.
//
//   hand_movement [--palms N] [--threads N] [ROW]...
//
// The first table moves one shot by a known turn, scale or shift from the pose at rest, or turns its whole
// image about the hand's centre: that shot is verified against an enrolment at rest, and enrolled between two
// shots at rest. The second does the same for turns one degree apart. No shot at rest is the same as another:
// each strays a little, as a hand held still over the sensor does. The third table gives every shot a pose of
// its own, as where nothing guides the hand, and compares the ways a host can enrol such hands. Rows named on
// the command line (see `PrintUsage`) are measured alone, with the figures that they have in the full tables.
// Palms, poses, light and noise all come from fixed seeds, so a build prints the same tables on every run.
// The palms are drawings: the figures say how the comparison copes with movement, not how real hands fare.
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
#include "support/command_line.h"

namespace {

using example::Capture;
using example::Record;

/// Palms that the other measurements and tests do not draw.
constexpr uint64_t kFirstIdentity = 70000;
constexpr uint64_t kSeedsPerPalm = 64;
constexpr size_t kDefaultPalms = 200;

/// At the default distance: the pinhole camera's focal length in pixels over the distance in millimetres.
constexpr double kPixelsPerMillimetre = 2.97;

/// A score at the floor is one for which the comparison found no pose better than the one it starts with.
/// Verification hands scores out as floats.
constexpr double kFloor = -0.3;
constexpr double kFloorTolerance = 1e-6;

/// How far a hand held still strays from one shot to the next, each way and each shot its own way: its palm
/// centre by 2 mm (6 pixels) in x and y, its distance by 2% (about a millimetre) and its turn by 2°.
constexpr palm::PoseSpread kStillHand{.shift = 2, .distance = 0.02, .roll = 2};

/// How one shot differs from the pose at rest, the default pose: centred, flat and 55 mm from the sensor.
struct Movement {
  std::string label;
  /// Of the hand, in degrees, about its palm centre.
  double turn = 0;
  /// Of the whole image, in degrees, about the palm centre's pixel: the light and noise turn with the hand.
  double imageTurn = 0;
  double scale = 1;  ///< Of the hand in the image, from its distance.
  double shift = 0;  ///< Pixels to the right.
};

/// Palms of even number turn clockwise in the image, the others the other way.
double Direction(size_t palmIndex) { return palmIndex % 2 == 0 ? 1 : -1; }

/// The shot of a still hand that `seed` gives, then moved.
palm::Shot ShotAfter(const Movement& movement, size_t palmIndex, uint64_t seed) {
  palm::Shot shot = palm::RandomShot(seed, kStillHand);
  shot.pose.x += movement.shift / kPixelsPerMillimetre;
  shot.pose.distance /= movement.scale;
  shot.pose.roll += Direction(palmIndex) * movement.turn;
  return shot;
}

/// The image of a moved shot, as the sensor sees it.
palm::Image ImageAfter(const Movement& movement, size_t palmIndex, const palm::Palm& hand,
                       const palm::Shot& shot) {
  const palm::Image image = palm::Render(hand, shot);
  if (movement.imageTurn == 0) return image;
  return palm::Turned(image, palm::Project({}, shot), Direction(palmIndex) * movement.imageTurn,
                      static_cast<uint8_t>(palm::kBlackLevel));
}

/// A number as short as it goes: 5, 0.85.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

Movement Turn(double degrees) {
  return {.label = degrees == 0 ? "none" : "turn " + Number(degrees) + "°", .turn = degrees};
}

Movement ImageTurn(double degrees) {
  return {.label = "image turned " + Number(degrees) + "°", .imageTurn = degrees};
}

Movement Scale(double scale) {
  char label[32];
  std::snprintf(label, sizeof label, "scale %.2f", scale);
  return {.label = label, .scale = scale};
}

Movement Shift(double pixels) {
  char label[48];
  std::snprintf(label, sizeof label, "shift %s px (%.0f mm)", Number(pixels).c_str(),
                pixels / kPixelsPerMillimetre);
  return {.label = label, .shift = pixels};
}

std::vector<Movement> MainMovements() {
  std::vector<Movement> movements;
  for (int turn = 0; turn <= 30; turn += 5) movements.push_back(Turn(turn));
  for (int turn = 5; turn <= 30; turn += 5) movements.push_back(ImageTurn(turn));
  for (const double scale : {0.8, 0.85, 0.9, 0.95, 1.05, 1.1, 1.15, 1.2}) movements.push_back(Scale(scale));
  for (const int shift : {15, 30, 60, 90, 120}) movements.push_back(Shift(shift));
  return movements;
}

std::vector<Movement> FineTurns() {
  std::vector<Movement> movements;
  for (int turn = 6; turn <= 14; ++turn) movements.push_back(Turn(turn));
  return movements;
}

/// The largest turn of a hand that nothing guides, either way from straight.
std::vector<double> UnguidedTurns() { return {0, 5, 10, 15, 20, 25}; }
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

/// The rows to measure, by table.
struct Rows {
  std::vector<Movement> main;
  std::vector<Movement> fine;
  std::vector<double> unguided;  ///< The largest turn of each shot.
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

  PalmResult Measure(size_t palmIndex, const Rows& rows) const {
    const uint64_t identity = kFirstIdentity + palmIndex;
    const palm::Palm hand(identity);
    const auto seed = [&](uint64_t k) { return identity * kSeedsPerPalm + k; };
    const auto shoot = [&](const Movement& movement, uint64_t k) {
      const palm::Shot shot = ShotAfter(movement, palmIndex, seed(k));
      return Capture(example::Planes{.palm = ImageAfter(movement, palmIndex, hand, shot).pixels});
    };
    // A moved shot is shot 1 or 3 at rest, moved: it keeps that shot's stray, light and noise.
    const Movement atRest;
    const Capture rest0 = shoot(atRest, 0);
    const Capture rest1 = shoot(atRest, 1);
    const Capture rest2 = shoot(atRest, 2);
    const Enrolled enrolled = EnrolFrom(three_, std::array{&rest0, &rest1, &rest2});
    const std::vector<uint8_t> restSample = SampleOf(three_, rest0);

    PalmResult result{.enrolledAtRest = enrolled.templates.has_value()};
    const auto measureMoved = [&](const Movement& movement) {
      const Capture moved1 = shoot(movement, 1);
      const Capture moved3 = shoot(movement, 3);
      MovedOutcome outcome;
      if (enrolled.templates) Verify(*enrolled.templates, moved3, outcome);
      outcome.enrolled = EnrolFrom(three_, std::array{&rest0, &moved1, &rest2}).shots.has_value();
      const std::vector<uint8_t> movedSample = SampleOf(three_, moved1);
      if (!restSample.empty() && !movedSample.empty()) ComparePair(restSample, movedSample, outcome);
      return outcome;
    };
    std::ranges::transform(rows.main, std::back_inserter(result.main), measureMoved);
    std::ranges::transform(rows.fine, std::back_inserter(result.fine), measureMoved);

    // Every row draws the same shots, their turns scaled to the row's largest.
    for (const double turn : rows.unguided) {
      const palm::PoseSpread spread{.roll = turn};
      std::vector<Capture> shots;
      for (uint64_t k = 0; k <= kUnguidedShots; ++k) {
        shots.push_back(Capture(
            example::Planes{.palm = palm::Render(hand, palm::RandomShot(seed(8 + k), spread)).pixels}));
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

std::vector<PalmResult> MeasureAll(size_t palms, size_t threads, const Rows& rows) {
  std::vector<PalmResult> results(palms);
  std::atomic<size_t> next = 0;
  const auto work = [&] {
    const Station station;
    for (size_t palm = next++; palm < palms; palm = next++) results[palm] = station.Measure(palm, rows);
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
  // To a tenth of a percent, without a tenth of 0: 100%, 98.5%.
  char percent[16];
  std::snprintf(percent, sizeof percent, "%.1f",
                100.0 * static_cast<double>(count) / static_cast<double>(total));
  std::string text = percent;
  if (text.ends_with(".0")) text.resize(text.size() - 2);
  return text + "% (" + std::to_string(count) + "/" + std::to_string(total) + ")";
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

void PrintUnguided(std::span<const double> turns, const std::vector<PalmResult>& results) {
  PrintHeader({"Turn of each shot", "Enrolled, 3 templates, 3 shots", "3 templates, up to 5 shots",
               "2 templates, 3 shots", "2 templates, up to 5 shots", "Verified, 3 templates",
               "Verified, 2 templates"});
  const auto within = [](const std::optional<size_t>& shots, size_t limit) {
    return shots && *shots <= limit;
  };
  for (size_t row = 0; row < turns.size(); ++row) {
    std::vector<const UnguidedOutcome*> outcomes;
    for (const PalmResult& palm : results) outcomes.push_back(&palm.unguided[row]);
    PrintRow({turns[row] == 0 ? "none" : "up to " + Number(turns[row]) + "°",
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

void PrintTables(const Rows& rows, const std::vector<PalmResult>& results) {
  size_t enrolledAtRest = 0;
  for (const PalmResult& palm : results) enrolledAtRest += palm.enrolledAtRest ? 1 : 0;
  std::printf("%zu rendered palms; %zu enrolled at rest, and are the palms whose moved shots are verified.\n",
              results.size(), enrolledAtRest);
  std::printf("Example settings: verified at level %u (%.4f); enrolment scores %.4f and %.4f.\n",
              example::kDefaultFarLevel, example::kThresholds[example::kDefaultFarLevel],
              demo::AgreementScores::Of(example::MakeExampleSettings()).acceptance,
              demo::AgreementScores::Of(example::MakeExampleSettings()).consistency);
  std::printf("Each shot of a still hand strays by up to %g mm in x and y, %g%% of the distance and %g°.\n",
              kStillHand.shift, 100 * kStillHand.distance, kStillHand.roll);
  if (!rows.main.empty()) {
    std::printf("\nOne shot moved from the pose at rest:\n\n");
    PrintMoved(rows.main, results, &PalmResult::main);
  }
  if (!rows.fine.empty()) {
    std::printf("\nTurns one degree apart:\n\n");
    PrintMoved(rows.fine, results, &PalmResult::fine);
  }
  if (!rows.unguided.empty()) {
    const palm::PoseSpread unguided;
    std::printf("\nEvery shot in a pose of its own, shifted by up to %g mm and %g%% of the distance:\n\n",
                unguided.shift, 100 * unguided.distance);
    PrintUnguided(rows.unguided, results);
  }
}

/// An option that takes a number from `least` to `most`.
struct NumberOption {
  std::string_view name;
  std::string_view value;
  std::string_view meaning;
  double least;
  double most;
};

/// An option that names a row of the first table.
struct RowOption {
  NumberOption option;
  Movement (*make)(double);
};

constexpr double kLargestTurn = 90;

constexpr std::array kRowOptions{
    RowOption{{"--turn", "DEGREES", "one shot of the hand turned", 0, kLargestTurn}, Turn},
    RowOption{{"--image-turn", "DEGREES", "one shot whose image is turned about the hand's centre", 0,
               kLargestTurn},
              ImageTurn},
    RowOption{{"--scale", "FACTOR", "one shot of the hand this many times its size in the image", 0.5, 2},
              Scale},
    RowOption{{"--shift", "PIXELS", "one shot of the hand this far to the right", 0, 320}, Shift}};

constexpr NumberOption kUnguidedOption{"--unguided", "DEGREES",
                                       "every shot in a pose of its own, turned by up to this either way", 0,
                                       kLargestTurn};

/// How wide the column of option names is.
constexpr int kOptionWidth = 22;

void PrintUsage(std::FILE* stream) {
  std::fputs(
      "usage: hand_movement [--palms N] [--threads N] [ROW]...\n"
      "Prints the tables of how far a hand may move; with ROWs, only those, each as in the full tables.\n",
      stream);
  std::fprintf(stream, "  %-*s%s (default %zu)\n", kOptionWidth, "--palms N", "palms per row", kDefaultPalms);
  std::fprintf(stream, "  %-*s%s\n", kOptionWidth, "--threads N",
               "threads that measure them (default: one per core)");
  std::fputs("ROW, any number of times:\n", stream);
  const auto print = [stream](const NumberOption& option) {
    const std::string named = std::string(option.name) + " " + std::string(option.value);
    std::fprintf(stream, "  %-*s%.*s (%g to %g)\n", kOptionWidth, named.c_str(),
                 static_cast<int>(option.meaning.size()), option.meaning.data(), option.least, option.most);
  };
  for (const RowOption& row : kRowOptions) print(row.option);
  print(kUnguidedOption);
}

/// A number from `least` to `most`.
std::optional<double> ParseNumber(std::string_view text, double least, double most) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !(value >= least && value <= most)) {
    return std::nullopt;
  }
  return value;
}

/// The number that `option` takes.
std::optional<double> ParseNumber(std::string_view text, const NumberOption& option) {
  return ParseNumber(text, option.least, option.most);
}

/// Reads one option and its value into the settings; false for anything else.
bool ReadOption(std::string_view option, std::string_view value, size_t& palms, size_t& threads, Rows& rows) {
  if (option == "--palms" || option == "--threads") {
    const auto count = kel::test::ParseCount(value);
    if (count) (option == "--palms" ? palms : threads) = *count;
    return count.has_value();
  }
  if (option == kUnguidedOption.name) {
    const auto turn = ParseNumber(value, kUnguidedOption);
    if (turn) rows.unguided.push_back(*turn);
    return turn.has_value();
  }
  const auto* row = std::ranges::find_if(
      kRowOptions, [option](const RowOption& known) { return known.option.name == option; });
  if (row == kRowOptions.end()) return false;
  const auto number = ParseNumber(value, row->option);
  if (number) rows.main.push_back(row->make(*number));
  return number.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (kel::test::AsksForHelp(arguments)) {
    PrintUsage(stdout);
    return 0;
  }
  size_t palms = kDefaultPalms;
  size_t threads = std::max(std::thread::hardware_concurrency(), 1U);
  Rows rows;
  bool understood = arguments.size() % 2 == 0;
  for (size_t i = 0; understood && i < arguments.size(); i += 2) {
    understood = ReadOption(arguments[i], arguments[i + 1], palms, threads, rows);
  }
  if (!understood) {
    PrintUsage(stderr);
    return 2;
  }
  if (rows.main.empty() && rows.unguided.empty()) rows = {MainMovements(), FineTurns(), UnguidedTurns()};
  PrintTables(rows, MeasureAll(palms, threads, rows));
  return 0;
}
