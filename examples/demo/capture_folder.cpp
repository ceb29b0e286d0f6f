#include "demo/capture_folder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "demo/pgm_reader.h"

namespace demo {
namespace {

namespace fs = std::filesystem;

// Hidden files are other programs' notes on the images, not images.
bool IsShot(const fs::path& name) {
  return (name.extension() == ".pgm" || name.extension() == ".PGM") && !name.string().starts_with('.');
}

PalmFiles ListShots(const fs::path& folder) {
  PalmFiles palm;
  palm.name = folder.filename().string();
  try {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      const fs::path name = entry.path().filename();
      if (IsShot(name)) palm.shots.push_back(palm.name + '/' + name.string());
    }
  } catch (const fs::filesystem_error& error) {
    palm.problem = error.code().message();
  }
  std::ranges::sort(palm.shots);
  return palm;
}

}  // namespace

std::vector<PalmFiles> ListPalms(const fs::path& folder) {
  if (!fs::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
  std::vector<PalmFiles> palms;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (std::error_code ignored; !entry.is_directory(ignored)) continue;
    PalmFiles palm = ListShots(entry.path());
    if (!palm.shots.empty() || !palm.problem.empty()) palms.push_back(std::move(palm));
  }
  if (palms.empty()) throw std::runtime_error(folder.string() + " holds no <palm>/<shot>.pgm");
  std::ranges::sort(palms, {}, &PalmFiles::name);
  return palms;
}

example::Capture LoadCapture(const fs::path& file) {
  // Opening a pipe would wait for ever.
  if (std::error_code ignored; !fs::is_regular_file(file, ignored)) {
    throw std::runtime_error("it is not a regular file");
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("it cannot be opened");
  const palm::Image frame = ReadPgmFrame(in);
  return example::Capture(example::Planes{.palm = frame.pixels});
}

}  // namespace demo
