#include "module/parameters.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "engine/match_engine.h"
#include "module/camera_calibration.h"
#include "module/engine_setup.h"
#include "module/failure.h"

namespace kel {
namespace {

constexpr TraceLine kUnknownToSetLine = 10788;
constexpr TraceLine kUnknownToGetLine = 10967;
constexpr TraceLine kMalformedCalibrationLine = 24063;
constexpr TraceLine kCalibrationHandlerLine = 24160;

/// The host's block for one parameter, which may lie at any address.
class HostBlock {
 public:
  HostBlock(const ModuleRecord& module, void* data, uint32_t size)
      : module_(module), data_(data), size_(size) {}

  // Nothing for another size.
  template <typename T>
  std::optional<T> Lenient() const {
    return size_ == sizeof(T) ? std::optional(Read<T>()) : std::nullopt;
  }

  template <typename T>
  T Exact(TraceLine line = std::source_location::current()) const {
    Require(module_, size_ == sizeof(T), kZelErrorProcessing, line);
    return Read<T>();
  }

  // A longer block is read as far as `T` reaches.
  template <typename T>
  T AtLeast(TraceLine line = std::source_location::current()) const {
    Require(module_, size_ >= sizeof(T), kZelErrorProcessing, line);
    return Read<T>();
  }

  template <typename T>
  void WriteBack(const T& value) const {
    std::memcpy(data_, &value, sizeof value);
  }

 private:
  // Only once the size is known to cover `T`.
  template <typename T>
  T Read() const {
    T value;
    std::memcpy(&value, data_, sizeof value);
    return value;
  }

  const ModuleRecord& module_;
  void* data_;
  uint32_t size_;
};

// A block that is too short for its layout is refused on every sensor, also where it would be ignored.
void SetExposureModel(ModuleRecord& module, const HostBlock& block) {
  MatchEngine& engine = RequireEngine(module);
  const auto [referenceLevel, offset, slope] = block.AtLeast<std::array<double, 3>>();
  if (module.sensor.HasBeams()) return;
  Require(module, engine.SetExposureModel({referenceLevel, offset, slope}), kZelErrorProcessing);
}

void SetCameraIntrinsics(ModuleRecord& module, const HostBlock& block) {
  MatchEngine& engine = RequireEngine(module);
  const auto intrinsics = block.AtLeast<CameraIntrinsics>();
  if (module.sensor.HasBeams()) return;
  Require(module, engine.SetCameraIntrinsics(intrinsics), kZelErrorProcessing);
}

void SetCameraCalibration(ModuleRecord& module, const HostBlock& block) {
  RequireEngine(module);
  const auto calibration = block.AtLeast<CameraCalibration>();
  if (!module.sensor.HasBeams()) return;
  RunStep(module, kCalibrationHandlerLine, std::source_location::current(), [&] {
    Require(module, IsWellFormed(calibration), kZelErrorProcessing, kMalformedCalibrationLine);
  });
  module.sensor.calibration = calibration;
  ApplyCameraCalibration(module);
}

void SetCheckCalibration(ModuleRecord& module, const CheckCalibration& calibration) {
  constexpr int kPairSelector = 0;
  constexpr int kSingleOrPairSelector = 1;
  if (calibration.ratio == 0 || calibration.grey == 0) return;
  RatioCurve& curve = module.checks.ratio.curve;
  if (!module.sensor.HasBeams()) {
    curve.ratioShift = calibration.ratio - curve.refRatio;
    curve.greyShift = calibration.grey - curve.refGrey;
    SetSpectrumCheckMode(module.checks.spectrumMode, kPairSelector, calibration.ratio, calibration.grey);
  } else if (calibration.gain != 0) {
    curve.altGain = calibration.gain;
    curve.altGrey = calibration.grey;
    SetSpectrumCheckMode(module.checks.spectrumMode, kSingleOrPairSelector, calibration.gain,
                         calibration.grey);
  }
}

void SetHostCaptureData(ModuleRecord& module, const HostCaptureData& data) {
  MatchEngine& engine = RequireEngine(module);
  std::optional<uint32_t> mode;
  if (module.capture.correctionMode != 0) {
    const bool hasBox = (data.flags & kZelHostPoseWithBox) != 0;
    mode = hasBox ? static_cast<uint32_t>(CorrectionMode::kHandBox) : module.capture.correctionMode;
  }
  // The engine takes the mode with the block, so a refused block leaves the old mode and pose values.
  Require(module, engine.SetHostCaptureData(data, mode), kZelErrorProcessing);
  if (module.enrolment.sampleSlots != 0 && data.pose != nullptr) {
    std::ranges::copy(data.pose->angles, module.enrolment.quantityTolerances.begin());
  }
}

void SetSegmentCountLimits(ModuleRecord& module, const std::array<uint16_t, 4>& limits) {
  RequireEngine(module).SetSegmentCountLimits({limits[0], limits[1]}, {limits[2], limits[3]});
}

void SetIndexWeights(ModuleRecord& module, const HostBlock& block) {
  auto given = block.Exact<IndexWeightBlock>();
  MatchEngine& engine = RequireEngine(module);
  Require(module, given.version >= 0, kZelErrorProcessing);
  // A block that needs no change may well be a constant of the host's.
  if (std::ranges::min(given.weights) < 0) {
    for (int32_t& weight : given.weights) weight = std::max(weight, 0);
    block.WriteBack(given);
  }

  std::array<uint32_t, std::size(given.weights)> weights{};
  std::ranges::copy(given.weights, weights.begin());
  Require(module, engine.SetEngineIndexWeights(given.version, false, weights), kZelErrorProcessing);

  // The limits were chosen for distances under the old weights.
  CutoffSettings& cutoff = module.identification.cutoff;
  cutoff.bestLimit = cutoff.gapLimit = cutoff.spreadLimit = kZelLimitOff;
}

void SetForeground(ModuleRecord& module, const ForegroundBlock& block) {
  constexpr uint32_t kKeepDifferenceThreshold = 0xFFFFFFFF;
  Require(module,
          RequireEngine(module).SetForegroundParams(block.threshold, block.historyTolerance,
                                                    kKeepDifferenceThreshold),
          kZelErrorProcessing);
}

template <typename T>
void CopyOutAtLeast(const ModuleRecord& module, const T& value, MutableByteView buffer,
                    TraceLine line = std::source_location::current()) {
  Require(module, buffer.size() >= sizeof value, kZelErrorProcessing, line);
  std::memcpy(buffer.data(), &value, sizeof value);
}

template <typename T>
void CopyOutExact(const ModuleRecord& module, const T& value, MutableByteView buffer,
                  TraceLine line = std::source_location::current()) {
  Require(module, buffer.size() == sizeof value, kZelErrorProcessing, line);
  CopyOutAtLeast(module, value, buffer, line);
}

void GetSampleFlags(ModuleRecord& module, MutableByteView buffer) {
  const size_t samples = module.enrolment.templatesPerEnrolment;
  Require(module, buffer.size() / sizeof(uint32_t) > samples, kZelErrorProcessing);
  if (module.enrolment.sampleSlots == 0) return;
  const auto slots = RequireEngine(module).GetSampleSlots();
  Require(module, slots, kZelErrorProcessing);
  CopyOutAtLeast(module, module.enrolment.sampleSlots, buffer);
  for (size_t i = 0; i < std::min(samples, slots->entries.size()); ++i) {
    CopyOutAtLeast(module, slots->entries[i]->flags, buffer.subspan((i + 1) * sizeof(uint32_t)));
  }
}

}  // namespace

void SetParameter(ModuleRecord& module, int32_t parameter, void* data, uint32_t size) {
  const HostBlock block(module, data, size);
  switch (parameter) {
    case kZelParamExposureModel:
      SetExposureModel(module, block);
      break;
    case kZelParamCameraIntrinsics:
      SetCameraIntrinsics(module, block);
      break;
    case kZelParamAcceptanceScore:
      if (const auto score = block.Lenient<double>()) module.enrolment.acceptanceScore = *score;
      break;
    case kZelParamReserved:
      break;
    case kZelParamMissCount:
      if (const auto count = block.Lenient<uint32_t>()) SetParam55Value(module, *count);
      break;
    case kZelParamCameraCalibration:
      SetCameraCalibration(module, block);
      break;
    case kZelParamAbortCallback:
      if (size == sizeof(ZelAbortCallback)) {
        module.host.abortCallback = reinterpret_cast<ZelAbortCallback>(data);
      }
      break;
    case kZelParamCheckCalibration:
      if (const auto calibration = block.Lenient<CheckCalibration>()) {
        SetCheckCalibration(module, *calibration);
      }
      break;
    case kZelParamFamilyMatchers:
      RequireEngine(module).SetFamilyMatchers(block.Exact<FamilyMatchers>());
      break;
    case kZelParamHostCaptureData:
      SetHostCaptureData(module, block.AtLeast<HostCaptureData>());
      break;
    case kZelParamSegmentCountLimits:
      SetSegmentCountLimits(module, block.Exact<std::array<uint16_t, 4>>());
      break;
    case kZelParamIndexWeights:
      SetIndexWeights(module, block);
      break;
    case kZelParamOutputIndexDistances:
      RequireEngine(module);
      module.identification.outputIndexDistances = block.Exact<uint32_t>();
      break;
    case kZelParamQuantityReference:
      RequireEngine(module);
      module.enrolment.quantityReference = block.Exact<std::array<uint32_t, 3>>();
      break;
    case kZelParamRatioThreshold:
      if (const auto threshold = block.Lenient<double>()) {
        module.checks.ratioSecondStageThreshold = *threshold;
      }
      break;
    case kZelParamForeground:
      if (const auto foreground = block.Lenient<ForegroundBlock>()) SetForeground(module, *foreground);
      break;
    default:
      Refuse(module, kZelErrorProcessing, kUnknownToSetLine);
  }
}

void GetParameter(ModuleRecord& module, int32_t parameter, MutableByteView buffer) {
  switch (parameter) {
    case kZelParamTemplatesPerEnrolment:
      CopyOutExact(module, module.enrolment.templatesPerEnrolment, buffer);
      break;
    case kZelParamMissCount:
      CopyOutExact(module, module.matching.missCount.load(), buffer);
      break;
    case kZelParamResultWords:
      CopyOutAtLeast(module, module.matching.resultWords, buffer);
      break;
    case kZelParamFamilyMatchers:
      CopyOutExact(module, RequireEngine(module).GetFamilyMatchers(), buffer);
      break;
    case kZelParamBestCaptures:
      CopyOutAtLeast(module, module.enrolment.bestCaptures, buffer);
      break;
    case kZelParamSampleFlags:
      GetSampleFlags(module, buffer);
      break;
    case kZelParamRatioThreshold:
      CopyOutExact(module, module.checks.ratioSecondStageThreshold, buffer);
      break;
    default:
      Refuse(module, kZelErrorProcessing, kUnknownToGetLine);
  }
}

void SetParam55Value(ModuleRecord& module, uint32_t value) {
  module.matching.missCount = std::min(value, MatchingState::kMaxMissCount);
}

}  // namespace kel
