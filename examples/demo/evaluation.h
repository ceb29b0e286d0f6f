#pragma once

#include <filesystem>

namespace demo {

/// Enrols each palm of a folder of still frames from its first three shots, compares every other shot with
/// every enrolled palm, and prints the error rates. The scores go into a CSV file, unless its path is empty.
///
/// A file that cannot be used is named and left out, and the result is then false. A capture that the library
/// refuses with guidance is only counted.
bool EvaluateCaptures(const std::filesystem::path& folder, const std::filesystem::path& scoreFile);

}  // namespace demo
