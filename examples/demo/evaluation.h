#pragma once

#include <filesystem>

#include "zel_match.h"

namespace demo {

/// Sets a module up for still frames, as the evaluation below does: every frame is taken as a hand at rest,
/// one good capture makes a sample, and a verification scores every template.
void SetUpForStillFrames(ZelModule module);

/// Enrols each palm of a folder of still frames from its first three shots, compares every other shot with
/// every enrolled palm, and prints the error rates. The scores go into a CSV file, unless its path is empty.
///
/// A file that cannot be used is named and left out, and the result is then false. A capture that the library
/// refuses with guidance is only counted.
bool EvaluateCaptures(const std::filesystem::path& folder, const std::filesystem::path& scoreFile);

}  // namespace demo
