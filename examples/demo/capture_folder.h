// A folder of still frames: <palm>/<shot>.pgm.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/records.h"

namespace demo {

struct PalmFiles {
  std::string name;
  std::vector<std::string> shots;  ///< Such as "007/04.pgm", by name, with numbers by value: 2 before 10.
  std::string problem;             ///< Why its folder could not be listed, if so.
};

/// The subfolders that hold PGM files, in order of name. Throws when there is none.
std::vector<PalmFiles> ListPalms(const std::filesystem::path& folder);

/// Throws `std::runtime_error`, saying what is wrong with the file.
example::Capture LoadCapture(const std::filesystem::path& file);

}  // namespace demo
