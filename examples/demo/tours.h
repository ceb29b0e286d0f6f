// Walks through the library with rendered palms. Each prints what happens, and throws at a wrong decision.
#pragma once

#include <filesystem>

namespace demo {

/// Enrolment, verification and identification on a sensor without beams. Saves the library's bitmaps of one
/// capture in `output`, and the shots in `output`/captures.
void TourPlainSensor(const std::filesystem::path& output);

/// A beam sensor guides the hand to the right distance, and recognises it at others.
void TourBeamSensor();

/// A search that compares only the candidates whose index is close to the probe's.
void TourIndexMode();

}  // namespace demo
