#pragma once

#include <cstdint>
#include <optional>

#include "capture/frame/frame_verdict.h"

namespace kel {

/// What the engine makes of a capture. Hosts see the number in events and logs. The hand-pose stage may pass
/// on further numbers of its own.
enum class CaptureVerdict : int32_t {
  kAccepted = 0,  ///< In enrolment: every template has been made.
  kNoPalm = 1,    ///< No usable palm, or a refused posture.
  kNeedAnotherFrame = 2,
  kTooFewLines = 3,
  kOffLeft = 4,
  kOffRight = 5,
  kOffTop = 6,
  kOffBottom = 7,
  kHandTooSmall = 8,
  kOffSeveralEdges = 9,
  kLightRaised = 10,
  kLightLowered = 11,
  kLopsidedLight = 12,
  kCandidateKept = 16,     ///< Enrolment needs more captures for this template.
  kTemplateMade = 17,      ///< Enrolment wants more templates.
  kCapturesComplete = 18,  ///< Enrolment holds all captures for this template already.
};

/// The verdicts of the capture stages keep their numbers.
constexpr CaptureVerdict ToCaptureVerdict(FrameVerdict verdict) {
  return static_cast<CaptureVerdict>(verdict);
}

/// Where the engine has put the template of a capture.
enum class CaptureState : uint32_t {
  kReference = 2,  ///< `GetCaptureTemplate` hands it out.
  kCandidate = 3,  ///< `GetFirstCandidate`.
  kEnrolled = 4,   ///< `GetTemplateRecords`.
};

struct CaptureOutcome {
  CaptureVerdict verdict = CaptureVerdict::kAccepted;
  std::optional<CaptureState> state;  ///< Empty when there is nothing new to hand out.
};

}  // namespace kel
