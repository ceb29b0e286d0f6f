// The settings block of `ZelMatch_InitModule`.
//
// The library has no default settings, and a zeroed block matches nobody; examples/host/settings_block.c
// fills a working one, in C for hosts in either language. Most real numbers are stored as integers,
// multiplied by the scale in their comment.
#pragma once

#include "zel_base.h"

/// First index of the `ThresholdCurveTable`: the format tag of the enrolled template.
enum ZEL_U32 {
  kZelCurveRowHD = 0,
  kZelCurveRowHB = 1,
  kZelCurveRowHC = 2,
  kZelCurveRowNew = 3,  ///< "H2", "HL" or "HM".
  kZelCurveRowCount = 4,
};

/// Second index: the format tag of the probe, plus `kZelCurveColumnTwoStage` for a two-stage probe.
enum ZEL_U32 {
  kZelCurveColumnHB = 0,
  kZelCurveColumnHLOrHM = 1,
  kZelCurveColumnH2 = 2,
  kZelCurveColumnTwoStage = 3,
  kZelCurveColumnCount = 9,  ///< The last three are not read.
};

/// Third index: the probe's format flag, 0 ("HL") or 1 ("HM").
enum ZEL_U32 { kZelCurveFormatCount = 2 };

/// Fourth index: the sum of those of the following that apply.
enum ZEL_U32 {
  kZelCurveSlotIdentify = 1,   ///< Identification rather than verification.
  kZelCurveSlotScaled = 2,     ///< On the card's scale: -threshold x 109226.67 - 768.632.
  kZelCurveSlotPlainMode = 4,  ///< `kZelEnrolModePlain` rather than `kZelEnrolModeCompact`.
  kZelCurveSlotCount = 8,
};

/// Fifth index: the false-acceptance-rate level that the host asks for, from 0 (strictest) to 4 (loosest).
enum ZEL_U32 { kZelFarLevelCount = 5 };

/// Shape of `SpectrumSettings::limits`.
enum ZEL_U32 {
  kZelSpectrumRowCount = 5,
  kZelSpectrumColumnCount = 6,
};

/// A signed limit with this value is switched off (0 is a limit like any other).
enum { kZelLimitOff = -1 };

#pragma pack(push, 4)

/// The scores from which two templates match. A score is a negated distance: about 0 is perfect and -0.3 the
/// floor. A threshold of 0 marks a combination as unsupported.
typedef struct ThresholdCurveTable {
  double thresholds[kZelCurveRowCount][kZelCurveColumnCount][kZelCurveFormatCount][kZelCurveSlotCount]
                   [kZelFarLevelCount];
} ThresholdCurveTable;

/// The intensity-ratio check; all x 1000.
typedef struct RatioSettings {
  uint32_t levelGapLimit;
  uint32_t threshold;
  uint32_t minShare;
  uint32_t modeCoefA;
  uint32_t spreadLimit;
  uint32_t modeCoefC;
  uint32_t modeCoefD;
  uint32_t secondStageThreshold;
} RatioSettings;

/// The threshold curve of the intensity-ratio check.
typedef struct RatioCurveSettings {
  uint32_t knee;               ///< x 1000
  uint32_t upperSlope;         ///< x 100000
  uint32_t upperBase;          ///< x 100000
  uint32_t lowerSlope;         ///< x 100000
  uint32_t lowerIntercept;     ///< x 100000
  uint32_t slopeFactor;        ///< x 100000
  uint32_t auxGrey;            ///< x 1000
  uint32_t lowerOffset;        ///< x 100000
  uint32_t refRatio;           ///< x 100000
  uint32_t refGrey;            ///< x 1000
  uint32_t negatedRatioShift;  ///< x -100000
  uint32_t greyShift;          ///< x 1000
  uint32_t altGain;            ///< x 1000
  uint32_t altGrey;            ///< x 1000
} RatioCurveSettings;

/// The ring-label check; lengths and areas in pixels.
typedef struct RingSettings {
  int32_t greyThreshold;
  int32_t innerRadius;
  int32_t outerRadius;
  int32_t maxValidLabels;
  int32_t minLabelArea;
  int32_t maxLabelArea;
  int32_t radiusTolerance;
  int32_t minDirections;
} RingSettings;

/// The centre-score check.
typedef struct AreaRatioSettings {
  int32_t decimation;
  int32_t greyLow;
  int32_t greyHigh;
  int32_t ratioFactor;
  int32_t ratioLow;
  int32_t ratioHigh;
  int32_t closingPasses;
  int32_t failureScore;
  uint32_t scoreThreshold;  ///< Percent x 1000.
  int32_t textureThreshold;
} AreaRatioSettings;

/// The spectral check.
typedef struct SpectrumSettings {
  /// x 1000. Rows: the power at frequency zero, the first band's maximum and minimum, the second band's
  /// maximum and minimum. Columns 2 and 3 serve single images (percent), 4 and 5 pairs (decibels).
  int32_t limits[kZelSpectrumRowCount][kZelSpectrumColumnCount];
  int32_t spareLowSum;  ///< Without effect.
  int32_t minPatchSum;
  int32_t spareHighSum;  ///< Without effect.
  int32_t maxZeroPixels;
  int32_t meanRatioLow;   ///< x 1000
  int32_t meanRatioHigh;  ///< x 1000
} SpectrumSettings;

/// The centre difference-ratio check, whose threshold is slope x distance + offset.
typedef struct DiffRatioSettings {
  int32_t greyLow;
  int32_t greyHigh;
  int32_t energyLow;
  int32_t energyHigh;
  int32_t energyPeakMin;
  int32_t slope;   ///< x 100000
  int32_t offset;  ///< x 100000
} DiffRatioSettings;

/// The adaptive cut-off, which shortens a ranking by index distance when its head is clear.
typedef struct CutoffSettings {
  int32_t bestLimit;    ///< Applies when the best distance is below it; or `kZelLimitOff`.
  int32_t gapLimit;     ///< Applies when the second distance is this far behind; or `kZelLimitOff`.
  int32_t spreadLimit;  ///< Otherwise keeps the candidates this close to the best; or `kZelLimitOff`.
  uint32_t reserved12;
  double identifyPercent;   ///< Kept by identification; 4.0 when not above 0.
  int32_t identifyMinimum;  ///< 40 when below 1.
  uint32_t reserved28;
  double indexOnlyPercent;   ///< Kept by index-only identification; 2.0 when not above 0.
  int32_t indexOnlyMinimum;  ///< 20 when below 1.
} CutoffSettings;

/// Pre-selection by the 1:N index. A percentage that is not above 0 counts as 6.
typedef struct PreselectionSettings {
  int32_t keepPercentHM;
  int32_t keepPercentHL;
  int32_t keepPercentH2Format1;
  int32_t keepPercentH2Format0;
  uint32_t admitH2;  ///< Nonzero admits "H2" templates to index records.
  uint32_t reserved20;
  uint32_t minimumKeep;  ///< The fewest candidates kept; 0 gives 40.
} PreselectionSettings;

/// The threads of index-mode identification; times in milliseconds.
typedef struct WorkerSettings {
  /// The threads that `ZelMatch_InitModule` starts for a pool. Only index-mode identification uses them, so a
  /// pool needs all that index mode does (docs/host-guide.md, "Identification"). 0, as in the example
  /// settings, matches on the caller's thread.
  uint32_t workerCount;
  uint32_t jobTimeout;  ///< The longest that one search may run.
  /// How often the waiting caller polls the abort callback, the clock and the workers. Also how long a worker
  /// pauses when it wakes again for a job that it has done, while others have yet to take it: the next search
  /// in index mode and `ZelMatch_FreeModule` wait for every worker, so either may wait for the rest of that
  /// pause. Choose 1 or 2. At 0 the caller polls without pause; at 0xFFFFFFFF it polls nothing, not even the
  /// clock, and a pause lasts 49 days.
  uint32_t waitSlice;
  uint32_t joinWait;    ///< At release: the wait for all workers to leave.
  uint32_t threadWait;  ///< At release: the wait for each thread to end.
  uint32_t stopGrace;   ///< The wait for the workers of a search that has been stopped.
} WorkerSettings;

/// Read once, by `ZelMatch_InitModule`.
typedef struct ModuleSettings {
  uint32_t captureChecks;  ///< Initial `kZelFlagCaptureChecks`.
  uint32_t reserved4[8];
  RatioSettings ratio;
  uint32_t reserved68;
  uint32_t acceptanceScore;       ///< x -10000: the score from which two enrolment captures agree.
  uint32_t consistencyScore;      ///< x -10000: the score that a capture must reach against the first one.
  uint32_t cardLayout;            ///< 2 leaves a compact template 956 bytes, any other value 960.
  uint32_t twoStageSegmentLimit;  ///< Replaces `segmentLimit` once line-map mode 1 is set.
  uint32_t reserved88[4];
  RingSettings ring;
  uint32_t overRatioLevel;      ///< x 1000
  uint32_t overRatioThreshold;  ///< x 1000
  AreaRatioSettings areaRatio;
  uint32_t segmentLimit;  ///< The image checks flag a capture with more vein segments.
  int32_t momentGreyThreshold;
  uint32_t momentRatioThreshold;  ///< x 1000
  uint32_t maskScoreThreshold;    ///< x 1000
  SpectrumSettings spectrum;
  RatioCurveSettings ratioCurve;
  uint32_t ratioGreyFloor;
  uint32_t sequentialIdentify;  ///< Nonzero selects the two-speed sequential scan.
  uint32_t detectorChecks;      ///< Initial `kZelFlagDetectorChecks`.
  uint32_t reserved412;
  ThresholdCurveTable curves;
  uint8_t secondTable[192];  ///< Kept with the module, without effect.
  uint32_t compactPacking;   ///< Nonzero starts `kZelFlagCompactPacking` at 1.
  DiffRatioSettings diffRatio;
  int32_t ratioCurveScale;  ///< x 100000
  /// What `kZelFlagDifferenceReference` is compared with on sensor kinds 3 to 6, and 7 to 10.
  int32_t differenceReferences[2];
  uint32_t reserved23692;
  double cardThreshold;  ///< x 10, on the card's scale.
  uint32_t cardMode;     ///< 1 selects the single-step card check.
  /// A search for one result fails as ambiguous when the security levels of its two best hits differ by no
  /// more than this; or `kZelLimitOff`.
  int32_t n1LevelGap;
  CutoffSettings cutoff;
  uint32_t admitOldHL;            ///< Nonzero admits "HL" templates of older versions to the index.
  uint32_t secondStage;           ///< Initial `kZelFlagSecondStage`.
  uint32_t enrolLineMapSetting;   ///< Initial `kZelFlagEnrolLineMapSetting`.
  uint32_t verifyLineMapSetting;  ///< Initial `kZelFlagVerifyLineMapSetting`.
  PreselectionSettings preselection;
  WorkerSettings workers;
  uint32_t reserved23824[3];
} ModuleSettings;

#pragma pack(pop)

ZEL_ASSERT_SIZE(ThresholdCurveTable, 23040);
ZEL_ASSERT_SIZE(ModuleSettings, 23836);
ZEL_ASSERT_OFFSET(ModuleSettings, captureChecks, 0);
ZEL_ASSERT_OFFSET(ModuleSettings, reserved4, 4);
ZEL_ASSERT_OFFSET(ModuleSettings, ratio, 36);
ZEL_ASSERT_OFFSET(ModuleSettings, ratio.secondStageThreshold, 64);
ZEL_ASSERT_OFFSET(ModuleSettings, reserved68, 68);
ZEL_ASSERT_OFFSET(ModuleSettings, acceptanceScore, 72);
ZEL_ASSERT_OFFSET(ModuleSettings, consistencyScore, 76);
ZEL_ASSERT_OFFSET(ModuleSettings, cardLayout, 80);
ZEL_ASSERT_OFFSET(ModuleSettings, twoStageSegmentLimit, 84);
ZEL_ASSERT_OFFSET(ModuleSettings, reserved88, 88);
ZEL_ASSERT_OFFSET(ModuleSettings, ring, 104);
ZEL_ASSERT_OFFSET(ModuleSettings, ring.innerRadius, 108);
ZEL_ASSERT_OFFSET(ModuleSettings, ring.outerRadius, 112);
ZEL_ASSERT_OFFSET(ModuleSettings, ring.minDirections, 132);
ZEL_ASSERT_OFFSET(ModuleSettings, overRatioLevel, 136);
ZEL_ASSERT_OFFSET(ModuleSettings, overRatioThreshold, 140);
ZEL_ASSERT_OFFSET(ModuleSettings, areaRatio, 144);
ZEL_ASSERT_OFFSET(ModuleSettings, areaRatio.failureScore, 172);
ZEL_ASSERT_OFFSET(ModuleSettings, areaRatio.scoreThreshold, 176);
ZEL_ASSERT_OFFSET(ModuleSettings, areaRatio.textureThreshold, 180);
ZEL_ASSERT_OFFSET(ModuleSettings, segmentLimit, 184);
ZEL_ASSERT_OFFSET(ModuleSettings, momentGreyThreshold, 188);
ZEL_ASSERT_OFFSET(ModuleSettings, momentRatioThreshold, 192);
ZEL_ASSERT_OFFSET(ModuleSettings, maskScoreThreshold, 196);
ZEL_ASSERT_OFFSET(ModuleSettings, spectrum, 200);
ZEL_ASSERT_OFFSET(ModuleSettings, spectrum.minPatchSum, 324);
ZEL_ASSERT_OFFSET(ModuleSettings, spectrum.spareLowSum, 320);
ZEL_ASSERT_OFFSET(ModuleSettings, spectrum.spareHighSum, 328);
ZEL_ASSERT_OFFSET(ModuleSettings, spectrum.maxZeroPixels, 332);
ZEL_ASSERT_OFFSET(ModuleSettings, spectrum.meanRatioLow, 336);
ZEL_ASSERT_OFFSET(ModuleSettings, spectrum.meanRatioHigh, 340);
ZEL_ASSERT_OFFSET(ModuleSettings, ratioCurve, 344);
ZEL_ASSERT_OFFSET(ModuleSettings, ratioCurve.lowerOffset, 372);
ZEL_ASSERT_OFFSET(ModuleSettings, ratioCurve.refGrey, 380);
ZEL_ASSERT_OFFSET(ModuleSettings, ratioCurve.negatedRatioShift, 384);
ZEL_ASSERT_OFFSET(ModuleSettings, ratioCurve.altGrey, 396);
ZEL_ASSERT_OFFSET(ModuleSettings, ratioGreyFloor, 400);
ZEL_ASSERT_OFFSET(ModuleSettings, sequentialIdentify, 404);
ZEL_ASSERT_OFFSET(ModuleSettings, detectorChecks, 408);
ZEL_ASSERT_OFFSET(ModuleSettings, reserved412, 412);
ZEL_ASSERT_OFFSET(ModuleSettings, curves, 416);
ZEL_ASSERT_OFFSET(ModuleSettings, secondTable, 23456);
ZEL_ASSERT_OFFSET(ModuleSettings, compactPacking, 23648);
ZEL_ASSERT_OFFSET(ModuleSettings, diffRatio, 23652);
ZEL_ASSERT_OFFSET(ModuleSettings, diffRatio.energyPeakMin, 23668);
ZEL_ASSERT_OFFSET(ModuleSettings, diffRatio.slope, 23672);
ZEL_ASSERT_OFFSET(ModuleSettings, diffRatio.offset, 23676);
ZEL_ASSERT_OFFSET(ModuleSettings, ratioCurveScale, 23680);
ZEL_ASSERT_OFFSET(ModuleSettings, differenceReferences, 23684);
ZEL_ASSERT_OFFSET(ModuleSettings, reserved23692, 23692);
ZEL_ASSERT_OFFSET(ModuleSettings, cardThreshold, 23696);
ZEL_ASSERT_OFFSET(ModuleSettings, cardMode, 23704);
ZEL_ASSERT_OFFSET(ModuleSettings, n1LevelGap, 23708);
ZEL_ASSERT_OFFSET(ModuleSettings, cutoff, 23712);
ZEL_ASSERT_OFFSET(ModuleSettings, cutoff.spreadLimit, 23720);
ZEL_ASSERT_OFFSET(ModuleSettings, cutoff.reserved12, 23724);
ZEL_ASSERT_OFFSET(ModuleSettings, cutoff.identifyPercent, 23728);
ZEL_ASSERT_OFFSET(ModuleSettings, cutoff.identifyMinimum, 23736);
ZEL_ASSERT_OFFSET(ModuleSettings, cutoff.reserved28, 23740);
ZEL_ASSERT_OFFSET(ModuleSettings, cutoff.indexOnlyPercent, 23744);
ZEL_ASSERT_OFFSET(ModuleSettings, cutoff.indexOnlyMinimum, 23752);
ZEL_ASSERT_OFFSET(ModuleSettings, admitOldHL, 23756);
ZEL_ASSERT_OFFSET(ModuleSettings, secondStage, 23760);
ZEL_ASSERT_OFFSET(ModuleSettings, enrolLineMapSetting, 23764);
ZEL_ASSERT_OFFSET(ModuleSettings, verifyLineMapSetting, 23768);
ZEL_ASSERT_OFFSET(ModuleSettings, preselection, 23772);
ZEL_ASSERT_OFFSET(ModuleSettings, preselection.admitH2, 23788);
ZEL_ASSERT_OFFSET(ModuleSettings, preselection.keepPercentHL, 23776);
ZEL_ASSERT_OFFSET(ModuleSettings, preselection.keepPercentH2Format1, 23780);
ZEL_ASSERT_OFFSET(ModuleSettings, preselection.keepPercentH2Format0, 23784);
ZEL_ASSERT_OFFSET(ModuleSettings, preselection.reserved20, 23792);
ZEL_ASSERT_OFFSET(ModuleSettings, preselection.minimumKeep, 23796);
ZEL_ASSERT_OFFSET(ModuleSettings, workers, 23800);
ZEL_ASSERT_OFFSET(ModuleSettings, workers.jobTimeout, 23804);
ZEL_ASSERT_OFFSET(ModuleSettings, workers.waitSlice, 23808);
ZEL_ASSERT_OFFSET(ModuleSettings, workers.joinWait, 23812);
ZEL_ASSERT_OFFSET(ModuleSettings, workers.threadWait, 23816);
ZEL_ASSERT_OFFSET(ModuleSettings, workers.stopGrace, 23820);
ZEL_ASSERT_OFFSET(ModuleSettings, reserved23824, 23824);
