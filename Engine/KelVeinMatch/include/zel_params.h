// The parameter blocks of `ZelMatch_SetParams` and `ZelMatch_GetParams`.
#pragma once

#include "zel_base.h"
#include "zel_hand_pose.h"

/// Parameter identifiers, each with its block. A block of the wrong size is refused with
/// `kZelErrorProcessing`, except that setting one marked "lenient" then does nothing and succeeds. A block
/// marked "or more" may be longer, and is read only as far as its layout reaches. No call reads or writes
/// beyond the size that the host states.
enum ZEL_U32 {
  /// Set, 24 bytes or more; ignored on beam sensors, whatever its size. Three doubles: reference level
  /// (above 0), offset, slope (0 or more).
  kZelParamExposureModel = 6,
  /// Set, 224 bytes or more; ignored on beam sensors, whatever its size. 28 doubles, of which entries 2 and 3
  /// must be above 0.
  kZelParamCameraIntrinsics = 7,
  /// Get. A u32: the value of `kZelFlagTemplatesPerEnrolment`.
  kZelParamTemplatesPerEnrolment = 17,
  /// Set, lenient. A double: the score from which two enrolment captures agree.
  kZelParamAcceptanceScore = 20,
  /// Set. Accepted without effect.
  kZelParamReserved = 54,
  /// Set, lenient, and get. A u32 of at most 6 (6) that the host may count misses with: a larger value is
  /// stored as 6, and the call still returns `kZelOk`. Every match resets it to 0, and no miss does: a
  /// template of a verification that matches, and every hit of an identification, whichever way it searches.
  /// It is reset as the match is found, with workers once they have all stopped, so also when the call then
  /// fails or runs out of time, or the abort callback or the ambiguity check withholds the match. A search
  /// that the abort request ends reports the hits found before it. A compact candidate whose card disagrees
  /// is no hit, and neither is any candidate without an outcome record, which is refused.
  kZelParamMissCount = 55,
  /// Set, 352 bytes or more; ignored on sensors without beams, whatever its size. A `CameraCalibration`.
  kZelParamCameraCalibration = 81,
  /// Set, lenient with size 8. The data argument itself is the `ZelAbortCallback`; null removes it.
  kZelParamAbortCallback = 86,
  /// Set, lenient. A `CheckCalibration`.
  kZelParamCheckCalibration = 87,
  /// Get, 12 bytes or more. Three u32 that verification and identification clear.
  kZelParamResultWords = 98,
  /// Set and get. Four u32: the matcher for each pairing of template families.
  kZelParamFamilyMatchers = 112,
  /// Set, 32 bytes or more. A `HostCaptureData`. A refused block leaves the correction mode and the pose
  /// angles kept for enrolment as they were.
  kZelParamHostCaptureData = 132,
  /// Set. Four u16: the least and the most vein segments in line-map mode 0, then in mode 1.
  kZelParamSegmentCountLimits = 133,
  /// Get, 8 bytes or more. Two u32, of which the first is the capture chosen for the last template.
  kZelParamBestCaptures = 138,
  /// Set. An `IndexWeightBlock`. Also switches the adaptive cut-off of pre-selection off.
  kZelParamIndexWeights = 139,
  /// Set. A u32: nonzero makes index-only identification hand out distances in place of ranks.
  kZelParamOutputIndexDistances = 140,
  /// Set. Three u32: the reference values of the feature-quantity check.
  kZelParamQuantityReference = 145,
  /// Get, 4 bytes plus 4 per template of an enrolment, or more. The value of `kZelFlagSampleSlots`, then
  /// each sample's feature-quantity flags. Nothing is written while that flag is 0. The engine keeps them, so
  /// a callback cannot read them during a call.
  kZelParamSampleFlags = 146,
  /// Set, lenient, and get. A double: the second-stage threshold of the intensity-ratio check.
  kZelParamRatioThreshold = 163,
  /// Set, lenient. A `ForegroundBlock`.
  kZelParamForeground = 165,
};

enum ZEL_U32 {
  kZelMaxCameraValues = 18,
  kZelMaxBeamValues = 25,
  kZelMaxBeams = 4,
};

/// The optics of a beam sensor in its upright position; lengths are in millimetres.
typedef struct CameraCalibration {
  int32_t cameraCount;  ///< Entries of `camera` in use.
  int32_t beamCount;    ///< Entries of `beams` in use (not the number of beams).
  /// The camera vector. Among its entries: 2 and 3 the image size, 5 the deviation of the x scale from 1,
  /// 6 the skew, 7 and 8 the principal point from the image centre, 9 and 10 the radial distortion.
  double camera[kZelMaxCameraValues];
  /// The number of beams, then per beam its origin (x, y, z) and its direction (x, y, z).
  double beams[kZelMaxBeamValues];
} CameraCalibration;

ZEL_ASSERT_SIZE(CameraCalibration, 352);
ZEL_ASSERT_OFFSET(CameraCalibration, beams, 152);
ZEL_ASSERT_OFFSET(CameraCalibration, beamCount, 4);
ZEL_ASSERT_OFFSET(CameraCalibration, camera, 8);

/// Measurements of one sensor that adjust the intensity-ratio and spectral checks. The block is ignored when
/// a value that the sensor kind needs is 0.
typedef struct CheckCalibration {
  double gain;  ///< Beam sensors only.
  double ratio;
  double grey;
} CheckCalibration;

ZEL_ASSERT_SIZE(CheckCalibration, 24);
ZEL_ASSERT_OFFSET(CheckCalibration, ratio, 8);
ZEL_ASSERT_OFFSET(CheckCalibration, grey, 16);

/// Bits of `HostCaptureData::flags`: what the host supplies.
enum ZEL_U32 {
  kZelHostImage = 2,
  kZelHostPose = 4,
  kZelHostPoseWithBox = 8,  ///< Honoured only while `kZelFlagCorrectionMode` is nonzero.
};

/// An image and a hand pose that replace the library's own for the next capture. Both are copied.
typedef struct HostCaptureData {
  uint32_t flags;
  const ZelHandPose* pose;
  const uint8_t* image;     ///< 640 x 480; used unless the hand box is honoured.
  const uint8_t* boxImage;  ///< 640 x 480; used when the hand box is honoured.
} HostCaptureData;

ZEL_ASSERT_SIZE(HostCaptureData, 32);
ZEL_ASSERT_OFFSET(HostCaptureData, pose, 8);
ZEL_ASSERT_OFFSET(HostCaptureData, image, 16);
ZEL_ASSERT_OFFSET(HostCaptureData, boxImage, 24);

/// The weights of the 1:N index distance.
typedef struct IndexWeightBlock {
  int32_t version;      ///< The index version that the weights are for; 0 restores all defaults.
  int32_t weights[16];  ///< Negative weights are raised to 0, in the host's block as well.
} IndexWeightBlock;

ZEL_ASSERT_SIZE(IndexWeightBlock, 68);
ZEL_ASSERT_OFFSET(IndexWeightBlock, weights, 4);

/// How the hand is told from the background.
typedef struct ForegroundBlock {
  uint32_t threshold;       ///< Grey level, at most 255.
  double historyTolerance;  ///< 0.0 to 0.5.
} ForegroundBlock;

ZEL_ASSERT_SIZE(ForegroundBlock, 16);
ZEL_ASSERT_OFFSET(ForegroundBlock, historyTolerance, 8);
