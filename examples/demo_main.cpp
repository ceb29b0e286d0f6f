// The example program behind demo.sh.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "demo/evaluation.h"
#include "demo/tours.h"

namespace {

// Differs from `EXIT_FAILURE`, so a script can tell a wrong command line from a run that failed.
constexpr int kExitUsage = 2;
constexpr const char* kUsage = R"(usage: ./demo.sh [--output DIR]
         Shows the library at work on rendered palms, and saves some images in DIR.
       ./demo.sh --captures DIR [--scores FILE]
         Measures it on the still frames DIR/<palm>/<shot>.pgm (binary, 640 x 480). A palm's first three
         shots enrol it, and the others are probes; shots are taken in the order of their names, with
         numbers by value (2.pgm before 10.pgm). FILE receives every score.
)";

// An empty `captures` selects the tours, and a set one the measurement. The parser accepts no
// empty value, so an empty path always means that the option was not given.
struct Options {
  std::filesystem::path output = "demo-output";
  std::filesystem::path captures;
  std::filesystem::path scores;
};

// Help counts only as the sole argument. Next to others it reaches `ParseOptions`, which does not
// know it, and the usage goes to stderr with exit code 2.
bool AsksForHelp(const std::vector<std::string_view>& arguments) {
  return arguments.size() == 1 && (arguments.front() == "--help" || arguments.front() == "-h");
}

// Reads pairs of a name and a value, and returns nothing for a command line that it cannot take.
// When an option is repeated, its last value holds.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& arguments) {
  // An odd count leaves some option without a value. The check also keeps `arguments[i + 1]` below
  // in range.
  if (arguments.size() % 2 != 0) return std::nullopt;
  Options options;
  for (size_t i = 0; i < arguments.size(); i += 2) {
    std::filesystem::path* value = nullptr;
    if (arguments[i] == "--output") value = &options.output;
    if (arguments[i] == "--captures") value = &options.captures;
    if (arguments[i] == "--scores") value = &options.scores;
    // A value that starts with '-' is an option, not a path: "./-name" names such a path.
    if (value == nullptr || arguments[i + 1].empty() || arguments[i + 1].starts_with('-'))
      return std::nullopt;
    *value = arguments[i + 1];
  }
  // Scores are written by the measurement alone, so a score file without captures is refused.
  if (options.captures.empty() && !options.scores.empty()) return std::nullopt;
  return options;
}

void ShowRenderedPalms(const std::filesystem::path& output) {
  std::printf("These palms are drawn by a program, and the thresholds are examples.\n");
  std::printf("Neither says anything about the error rates on real hands.\n");
  demo::TourPlainSensor(output);
  demo::TourBeamSensor();
  demo::TourIndexMode();
  // Reached only when no tour has thrown, which is what makes this line true.
  std::printf("\nEvery decision was right.\n");
  // This must stay the folder that `TourPlainSensor` saves its shots in.
  const std::string captures = (output / "captures").string();
  std::printf("The shots of the first sensor are in %s:\n", captures.c_str());
  std::printf("./demo.sh --captures %s measures the library on them, as on your own images.\n",
              captures.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // The views point into `argv`, which lasts as long as the program.
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (AsksForHelp(arguments)) {
    std::fputs(kUsage, stdout);
    return EXIT_SUCCESS;
  }
  const auto options = ParseOptions(arguments);
  if (!options) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }

  // The buffering has to be set before anything is printed to stdout; the help text above has
  // returned by then.
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // Progress must show through a pipe too.
  try {
    if (!options->captures.empty()) {
      // A result of false and an exception end in the same exit code, but only the exception
      // prints an error.
      return demo::EvaluateCaptures(options->captures, options->scores) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    ShowRenderedPalms(options->output);
    return EXIT_SUCCESS;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return EXIT_FAILURE;
  }
}
