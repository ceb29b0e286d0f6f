// The small records that pass through the engine's facade.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/plane.h"
#include "engine/capture_verdict.h"
#include "engine/enrolment_slots.h"
#include "geometry/beams/distance_result.h"
#include "geometry/pose/hand_pose.h"
#include "template/stream_format.h"

namespace kel {

/// One capture. Its images have the engine's size.
struct Capture {
  ImageView image;
  ImageView ambient;  ///< Taken without illumination; empty when there is none.
  int exposureLevel = 1;
  /// The level that the capture was lit at, replaced when the next one needs another. Null: the light is not
  /// ours to control.
  int* illuminationLevel = nullptr;
  bool guidanceOff = false;  ///< Test only the presence and size of the hand, not where it lies.
};

/// What becomes of a capture whose pose cannot be estimated. One that goes on is corrected without a pose.
enum class HandPoseMode : uint32_t {
  kRequired = 0,             ///< It is rejected.
  kAllowNoHand = 1,          ///< It goes on when the estimator found no hand.
  kAllowRefusedOutline = 2,  ///< It also goes on when the hand's geometry or inclination was refused.
  kOptional = 3,             ///< It always goes on.
};

struct HostPoseRequest {
  bool prepare = false;  ///< Run the illumination stage, if the image has the engine's size.
  bool estimate = false;
  uint32_t optionA = 0;
  uint32_t optionB = 0;
};

struct HostPoseOutcome {
  /// 0, or the number with which the illumination stage or the estimator turned the image down.
  int result = 0;
  std::optional<HandPoseResult> pose;
};

struct BeamDepths {
  int foundSpots = 0;
  std::array<double, kBeamCount> depths{};  ///< In millimetres; 0 for a beam without a spot.
};

/// Both null without a sensor geometry.
struct DistanceRecords {
  const DistanceResult* distance = nullptr;
  const SensorGeometry* geometry = nullptr;
};

enum class WorkingImageKind { kImage = 0, kValidMask = 1, kEdgeMask = 2 };

/// The part of the frame that is corrected, in its pixels, and the size that it is resampled to.
struct FrameCrop {
  Box box;
  Size output;
};

enum class BlobState { kNotChecked = 0, kClean = 1, kBlobsFound = 2 };

struct BlobCheckResult {
  bool enabled = false;
  BlobState state = BlobState::kNotChecked;
  double ratio = 0;
};

struct MaskRegionScore {
  double score = 0;
  bool flagged = false;  ///< By the engine's own threshold.
};

struct SampleSlots {
  SampleState state = SampleState::kClean;
  std::span<const SlotRating> entries;  ///< Each holds a rating.
};

/// The matcher settings for the tag families BB, BM, MB and MM.
using FamilyMatchers = std::array<uint32_t, 4>;

/// What decides the thresholds and score models for a template.
struct TemplateKind {
  FormatTag tag = FormatTag::kHB;
  bool formatFlag = true;
};

/// The most bytes that each compact form unpacks to.
inline constexpr size_t kMaxUnpackedSizeA = 2048;
inline constexpr size_t kMaxUnpackedSizeB = 4096;

/// How a template is stored in compact form B.
struct PackOptions {
  static constexpr uint32_t kPackBit = 1;
  static constexpr int kOnlyMode = 1;

  int headerLength = 0;         ///< Bytes of the host's in front of the template, which stay as they are.
  uint32_t options = kPackBit;  ///< Without that bit, the template stays as it is too.
  int mode = kOnlyMode;
};

}  // namespace kel
