#include "demo/capture_folder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "demo/pgm_reader.h"

namespace demo {
namespace {

namespace fs = std::filesystem;

// Hidden files are other programs' notes on the images, not images.
bool IsShot(const fs::path& name) {
  return (name.extension() == ".pgm" || name.extension() == ".PGM") && !name.string().starts_with('.');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// The run of digits at the start of `text`, without its leading zeros.
std::string_view DigitsAt(std::string_view text, size_t& length) {
  length = 0;
  while (length < text.size() && IsDigit(text[length])) ++length;
  const std::string_view digits = text.substr(0, length);
  return digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
}

/// Whether `a` comes before `b` when runs of digits compare by their value, however long: "9.pgm" before
/// "10.pgm". Names that differ only in leading zeros keep the order of their characters.
bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t aLength = 0;
      size_t bLength = 0;
      const std::string_view aValue = DigitsAt(a.substr(i), aLength);
      const std::string_view bValue = DigitsAt(b.substr(j), bLength);
      if (aValue.size() != bValue.size()) return aValue.size() < bValue.size();
      if (aValue != bValue) return aValue < bValue;
      i += aLength;
      j += bLength;
    } else if (a[i] != b[j]) {
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    } else {
      ++i;
      ++j;
    }
  }
  if (i == a.size() && j == b.size()) return a < b;
  return i == a.size();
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
  std::ranges::sort(palm.shots, NaturalLess);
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
