// What the rating of a probe and of an enrolment capture have in common.
#pragma once

#include <cstdint>
#include <optional>
#include <source_location>

#include "engine/engine_records.h"
#include "module/module_record.h"

namespace kel {

/// Opens the capture's history entry, measures its hand distance on a beam sensor, and returns what the
/// engine is to see of it. The capture has a palm plane; `line` is traced.
Capture BeginRating(ModuleRecord& module, const CaptBioDataPtrs& capture,
                    TraceLine line = std::source_location::current());

/// The verdict as events and logs show it: -1 when the engine failed.
int32_t VerdictNumber(const std::optional<CaptureOutcome>& outcome);

/// The status of a verdict, but for the guidance of an accepted capture. "Not rated" for an unknown one.
BIRStatus StatusOf(CaptureVerdict verdict);

/// Stores the status in the record and in the current history entry. For an accepted capture, also logs the
/// quality.
void RecordRating(ModuleRecord& module, BIRWorkRecord& work, BIRStatus status);

/// With `kZelFlagProcessedImage`, lets the record show the engine's image, or none if the engine has none.
void ShowProcessedImage(ModuleRecord& module, BIRWorkRecord& work);

/// Whether the engine has extracted the veins of a capture with this status, so that the image checks can
/// run.
constexpr bool ReachedExtraction(BIRStatus status) {
  return status.Accepted() || status.guidance == kZelGuidanceCaptureAgain;
}

}  // namespace kel
