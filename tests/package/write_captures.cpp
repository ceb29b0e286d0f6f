// Writes the captures of the installed host, which as a C program cannot draw them: rendered palms that stand
// in for a sensor's, as 640 x 480 grey pixels in row order, one file each.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "palm_renderer/renderer.h"
#include "support/command_line.h"

namespace {

struct Shot {
  const char* name;
  uint64_t palm;
  uint64_t seed;
};

// Five to enrol a palm with, another of the same palm, and one of a second palm.
constexpr Shot kShots[] = {{"enrol_1.grey", 1, 1},   {"enrol_2.grey", 1, 2}, {"enrol_3.grey", 1, 3},
                           {"enrol_4.grey", 1, 5},   {"enrol_5.grey", 1, 6}, {"same_palm.grey", 1, 4},
                           {"other_palm.grey", 2, 1}};

constexpr const char* kUsage =
    "usage: write_captures FOLDER\n"
    "  Writes the captures of the installed host into FOLDER, which it makes if need be.\n";
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (kel::test::AsksForHelp(arguments)) {
    std::fputs(kUsage, stdout);
    return EXIT_SUCCESS;
  }
  if (arguments.size() != 1 || !kel::test::IsPath(arguments[0])) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const Shot& shot : kShots) {
    const palm::Image image = palm::Render(palm::Palm(shot.palm), palm::RandomShot(shot.seed));
    std::ofstream out(folder / shot.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", shot.name);
      return EXIT_FAILURE;
    }
  }
  return EXIT_SUCCESS;
}
