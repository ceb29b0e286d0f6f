/*
 * Sets the engine up, sizes it and clears it. ReleaseEngine includes the lighter
 * ResetEngineForProcess, and SetImageSize goes through ReleaseEngine, so that nothing built for
 * the old size remains. Refused arguments leave through Refuse, which gives them the same report
 * as any other failure.
 */
#include "engine/match_engine.h"

#include <charconv>

namespace kel {
namespace {

constexpr int kInitialStabilityThreshold = 20;
constexpr uint32_t kInitialMatchingMode = 2;
constexpr int kMinImageSide = 32;

}  // namespace

MatchEngine::MatchEngine(uint64_t companionHandle) : reporter_(companionHandle) {
  captureParams_.stabilityThreshold = kInitialStabilityThreshold;
  SetMatchMode(kInitialMatchingMode);
}

void MatchEngine::ReleaseEngine() {
  captureParams_.cameraIntrinsics.reset();
  captureParams_.sensorGeometry.reset();
  FreeImageBuffer();
  secondImage_ = {};
  shadingGains_.reset();
  ResetEngineForProcess();
  FreePairDetailTable(pairDetails_);
}

void MatchEngine::ResetEngineForProcess() {
  ResetExposure();
  DiscardCaptureRecords();
  DiscardEnrollResults();
  DiscardReferenceTemplate();
}

void MatchEngine::SetEngineVersionNumber(std::string_view text) {
  constexpr size_t kFirstDigit = 7;
  constexpr size_t kDigits = 3;
  // A text that is too short keeps the old number. "Engine 123" has exactly the ten characters
  // needed and gives 123.
  if (text.size() < kFirstDigit + kDigits) return;
  const std::string_view digits = text.substr(kFirstDigit, kDigits);
  // std::from_chars leaves its target alone when it finds no digit, so the old number would
  // otherwise remain.
  engineVersion_ = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), engineVersion_);
}

// The mode is kept in two places, which must change together.
void MatchEngine::SetMatchMode(uint32_t mode) {
  matchingMode_ = mode;
  matchParams_.matchMode = static_cast<int>(mode);
}

Status MatchEngine::SetFormatFlag(uint32_t flag) {
  if (flag > 1) return Refuse(Operation::kSetFormatFlag);
  formatFlag_ = flag == 1;
  return kOk;
}

Status MatchEngine::SetImageSize(Size size) {
  // The check comes before the release, so a refused size leaves the engine as it was.
  if (size.width < kMinImageSide || size.height < kMinImageSide) return Refuse(Operation::kSetImageSize);
  ReleaseEngine();
  imageSize_ = size;
  return kOk;
}

Failure MatchEngine::Refuse(Operation operation, ErrorCode code, std::source_location where) {
  const auto refuse = [&](ErrorRecord& error) -> Status { return Fail(kFacadeFile, code, error, 0, where); };
  // The location is handed through to both calls, so the report points at the caller and not at
  // this helper.
  static_cast<void>(reporter_.Run(operation, refuse, where));
  return kFailed;
}

}  // namespace kel
