// The flags of `ZelMatch_SetFlags` and `ZelMatch_GetFlags`.
#pragma once

#include "zel_base.h"

/// Flag identifiers. A flag can be set and read and starts at 0, unless its comment says otherwise. Where a
/// comment gives a value of its flag in brackets, as in "Nonzero (1)", that is the value that the flag starts
/// at, and it is in force until the host sets another; for a flag of beam sensors, on those sensors. "Beam
/// sensors" are sensor kinds 3 and above; on other sensors, setting their flags changes nothing.
enum ZEL_U32 {
  /// Nonzero lets trace texts reach the host's callback.
  kZelFlagTrace = 1,
  /// Which image a rated record shows: 0 the capture, 1 the hand mask, 2 the corrected image.
  kZelFlagProcessedImage = 2,
  /// Read only: value A of the last rated capture.
  kZelFlagLastCaptureValue = 4,
  /// How templates are made and which thresholds apply: one of the `kZelEnrolMode` values.
  kZelFlagEnrolMode = 5,
  /// Templates that an enrolment keeps (3); it holds up to two more while it chooses. 0 is refused with
  /// `kZelErrorProcessing`, and the flag keeps its value. Any other value is taken, but a record holds
  /// `kZelMaxBlocks` (20) samples at most: from 19 on it has room for fewer than two more, and from 21 on no
  /// enrolment can finish. The samples kept must also fit together in what `kZelFlagEnrolMode` stores, which
  /// allows far fewer: in plain mode 4020 bytes, with 6 for each sample's id and size, so at most 4 samples
  /// of 800 bytes.
  kZelFlagTemplatesPerEnrolment = 17,
  /// Nonzero ends a plain identification after the first candidate that passes the gate.
  kZelFlagStopAfterGate = 33,
  /// The matching mode, -1 to 4, with which an identification run begins.
  kZelFlagIdentifyMatchMode = 34,

  /// Set only: the usable hand distances in millimetres, lower bound included and upper bound excluded
  /// (50 to 70 in an enrolment, otherwise 1 to 80), and the distance from which there is no hand (160).
  kZelFlagEnrolDistanceMin = 49,
  kZelFlagEnrolDistanceMax = 50,
  kZelFlagDistanceFarLimit = 51,
  kZelFlagVerifyDistanceMin = 52,
  kZelFlagVerifyDistanceMax = 53,

  /// Set only: the sensor kind given to `ZelMatch_InitModule`, a `kZelSensor` kind.
  kZelFlagSensorKind = 65,
  /// Milliseconds that `ZelMatch_Process` pauses when it needs another frame.
  kZelFlagRetryPause = 66,
  /// Nonzero (1): the host runs the image checks by commands, and the capture calls run none. At 0 the
  /// capture calls run them. Neither happens without `kZelFlagCaptureChecks`.
  kZelFlagHostRunsChecks = 67,
  /// Whose vein segments the quality command counts: one of the `kZelFeatureSource` values. The capture
  /// calls keep it up to date; setting 0 also forgets the last count.
  kZelFlagFeatureSource = 82,
  /// Accepted captures of which the best becomes one template (2); applies from the next run.
  kZelFlagCapturesPerTemplate = 83,
  /// Nonzero (1): `ZelMatch_CreateTemplate` only rates a capture, and the host completes or rejects it. So
  /// with the default flags an accepted capture becomes a sample only by `kZelEnrolCompleteCapture`. At 0
  /// `ZelMatch_CreateTemplate` completes it too.
  kZelFlagHostCompletesCapture = 84,
  /// Nonzero (2): the capture's ambient plane is used when there is one.
  kZelFlagUseAmbientImage = 85,
  /// Bit 0 packs finished templates into a compact form. Only the low byte is kept. From the settings.
  kZelFlagCompactPacking = 88,
  /// Beam sensors: how the sensor is mounted, 0 to 3 quarter turns. Needs `kZelParamCameraCalibration`.
  kZelFlagSensorOrientation = 89,
  /// The line-map mode of enrolment and (set only) of verification: 0, or 1 for two-stage templates.
  /// The engine starts in mode 1 although both flags start at 0; set them to make the two agree.
  kZelFlagEnrolLineMapMode = 90,
  kZelFlagVerifyLineMapMode = 91,

  /// Beam sensors: pre-selection by the 1:N index: 0 off, 1 or 2 (2).
  kZelFlagIndexMode = 92,
  /// Beam sensors: above 0, the percentage of candidates that pre-selection keeps.
  kZelFlagKeepPercent = 93,
  /// Beam sensors: the index that packed templates receive: 0 none, 1 or 2 (2).
  kZelFlagEnrolIndexMode = 94,
  /// Beam sensors: nonzero ends an index-mode identification without workers at the first hit.
  kZelFlagStopAtFirstHit = 95,
  /// Beam sensors: nonzero (1) scores a candidate's other template only when its preferred one is close.
  kZelFlagPreferredTemplateFirst = 96,
  /// Beam sensors: nonzero skips unusable candidates where index mode would otherwise fail.
  kZelFlagSkipUnusableCandidates = 97,

  /// The `kZelDetectorCheck` bits. From the settings.
  kZelFlagDetectorChecks = 99,
  /// How much the hand may move between frames (20; -1 for no test); applies from the next run.
  kZelFlagStabilityThreshold = 100,
  /// Read only: the matcher that the last comparison used.
  kZelFlagChosenMatcher = 113,
  /// Set only: 1 narrows the verification distances to 35 to 70; any other value restores 1 to 80.
  kZelFlagNarrowVerifyWindow = 129,
  /// Set only: the template format of beam sensors of kinds 3 to 6: 0 "HL", 1 "HM". Kinds from
  /// `kZelSensorBeamsH2` on always make "H2".
  kZelFlagTemplateFormat = 130,
  /// Set only: the geometric correction: 0 lens, 1 posture model, 2 the host's hand box.
  kZelFlagCorrectionMode = 131,
  /// Set only: above 1 scales the threshold curve of the intensity-ratio check (1).
  kZelFlagRatioCurveScale = 134,
  /// Set only: the reference value that scales the difference-ratio check; 0 for no scaling.
  kZelFlagDifferenceReference = 135,
  /// Beam sensors: 2 (2) appends the 1:N index to a processed capture in verification line-map mode 1.
  kZelFlagProbeIndexMode = 136,
  /// Set only: nonzero makes a verification score the remaining templates after a match.
  kZelFlagScoreAllTemplates = 137,
  /// The `kZelSecondStage` bits. From the settings.
  kZelFlagSecondStage = 141,
  /// The line-map settings of enrolment and verification; they reach the engine when the matching
  /// line-map mode is next set. From the settings.
  kZelFlagEnrolLineMapSetting = 142,
  kZelFlagVerifyLineMapSetting = 143,
  /// Set only: nonzero rates the feature quantity of every enrolment capture (`kZelParamSampleFlags`,
  /// `kZelEnrolGetSampleState`). Only the templates of sensor kinds 3 to 10 can be rated. On other sensors
  /// each `ZelMatch_CreateTemplate` that would keep a capture then fails with `kZelErrorProcessing`, whatever
  /// `kZelParamQuantityReference` holds, and the error store names the feature check (function 98).
  kZelFlagSampleSlots = 144,
  /// Nonzero enables the image checks, and switches the stability test off. From the settings.
  kZelFlagCaptureChecks = 161,
  /// Set only: 4 (4) gives sensor kind 2 its measured shading profiles; any other value the generic one.
  kZelFlagShadingTable = 164,
};

/// What `ZelMatch_GetFlags` answers for a flag that cannot be read.
#define ZEL_FLAG_UNKNOWN 0xFFFFFFFFU

/// Values of `kZelFlagEnrolMode`.
enum ZEL_U32 {
  kZelEnrolModePlain = 0,  ///< The templates as they are, or packed.
  /// One template small enough for a card, with its descriptors. It is made of two samples or more:
  /// `ZelMatch_BeginProcess` refuses an enrolment with `kZelFlagTemplatesPerEnrolment` below 2.
  kZelEnrolModeCompact = 1,
  /// The templates, reduced to a common byte budget. A sample that cannot be reduced to its share fails
  /// `kZelEnrolMakeTemplates`.
  kZelEnrolModeReduced = 2,
};

/// Values of `kZelFlagFeatureSource`.
enum ZEL_U32 {
  kZelFeatureSourceNone = 0,
  kZelFeatureSourceCapture = 2,    ///< The capture that `ZelMatch_Process` accepted last.
  kZelFeatureSourceCandidate = 3,  ///< The first capture held for the template in progress.
  kZelFeatureSourceTemplate = 4,   ///< The template that enrolment made last.
};

/// Bits of `kZelFlagDetectorChecks`.
enum ZEL_U32 {
  kZelDetectorCheckBlob = 1,
  kZelDetectorCheckRegion = 2,
};

/// Bits of `kZelFlagSecondStage`: where the key-point second stage of matching runs.
enum ZEL_U32 {
  kZelSecondStageVerify = 1,     ///< In a verification that stops at the first match.
  kZelSecondStageVerifyAll = 2,  ///< In a verification with `kZelFlagScoreAllTemplates`.
  kZelSecondStageIdentify = 4,   ///< In index-mode identification.
};
