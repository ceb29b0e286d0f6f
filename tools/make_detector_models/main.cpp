// Makes the library's two detector models. They are stand-ins: they have only ever seen rendered hands.
//
//   make_detector_models --write FOLDER   writes stand_in_0.bin and stand_in_1.bin
//   make_detector_models --check FOLDER   fails unless the files there are what it would write
#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "stand_in_models.h"
#include "support/command_line.h"

namespace {

bool WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary);
  return (file << contents).flush().good();
}

bool FileHolds(const std::string& path, const std::string& contents) {
  std::ifstream file(path, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(file), {}, contents.begin(), contents.end());
}

constexpr const char* kUsage =
    "usage: make_detector_models --write FOLDER   writes stand_in_0.bin and stand_in_1.bin\n"
    "       make_detector_models --check FOLDER   fails unless the files there are what it would write\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (kel::test::AsksForHelp(arguments)) {
    std::cout << kUsage;
    return 0;
  }
  const std::string_view mode = arguments.size() == 2 ? arguments[0] : "";
  if ((mode != "--write" && mode != "--check") || !kel::test::IsPath(arguments[1])) {
    std::cerr << kUsage;
    return 2;
  }
  const bool write = mode == "--write";
  const auto shapes = kel::tools::LearnShapes();
  for (int index = 0; index < kel::tools::kModelCount; ++index) {
    const kel::Bytes model = kel::tools::MakeStandInModel(index, shapes);
    const std::string contents(model.begin(), model.end());
    const std::string path = std::string(argv[2]) + "/stand_in_" + std::to_string(index) + ".bin";
    if (write ? WriteFile(path, contents) : FileHolds(path, contents)) continue;
    std::cerr << path << (write ? " cannot be written\n" : " is not what this program makes\n");
    return 1;
  }
  return 0;
}
