/*
 * Converts the host's settings block, which stores fractions as scaled integers, into the
 * parameters of the module record. `LoadModuleSettings` fills the checks, enrolment and
 * identification through one helper each, and the capture, matching and card fields itself.
 * Dividing by a `double` constant sets the unit and keeps the fraction; the other values are
 * copied, apart from some flags and one default.
 */
#include "module/settings.h"

#include <algorithm>

namespace kel {
namespace {

/// The scales of the block's integers.
constexpr double kThousandths = 1000.0;
constexpr double kHundredThousandths = 100000.0;
constexpr double kScoreScale = 10000.0;
constexpr double kCardThresholdScale = 10.0;

constexpr uint32_t kSmallCardLayout = 2;
constexpr uint32_t kSmallCardBytes = 1020;
constexpr uint32_t kCardBytes = 1024;
constexpr uint32_t kDefaultMinimumKeep = 40;

// Two scales are mixed: the knee, the greys and `altGain` are in thousandths, the rest in
// hundred-thousandths. A raw 1500 is 1.5 as a knee but 0.015 as a slope, so the wrong constant
// costs a factor of 100. `scale` is left to the caller.
void LoadRatioCurve(RatioCurve& curve, const RatioCurveSettings& settings) {
  curve.knee = settings.knee / kThousandths;
  curve.upperSlope = settings.upperSlope / kHundredThousandths;
  curve.upperBase = settings.upperBase / kHundredThousandths;
  curve.lowerSlope = settings.lowerSlope / kHundredThousandths;
  curve.lowerIntercept = settings.lowerIntercept / kHundredThousandths;
  curve.slopeFactor = settings.slopeFactor / kHundredThousandths;
  curve.auxGrey = settings.auxGrey / kThousandths;
  curve.lowerOffset = settings.lowerOffset / kHundredThousandths;
  curve.refRatio = settings.refRatio / kHundredThousandths;
  curve.refGrey = settings.refGrey / kThousandths;
  // The block stores this shift with the opposite sign, and the negative divisor turns it round:
  // 2500 becomes -0.025.
  curve.ratioShift = settings.negatedRatioShift / -kHundredThousandths;
  curve.greyShift = settings.greyShift / kThousandths;
  curve.altGain = settings.altGain / kThousandths;
  curve.altGrey = settings.altGrey / kThousandths;
}

void LoadRatioCheck(RatioCheckParams& ratio, const ModuleSettings& settings) {
  ratio.levelGapLimit = settings.ratio.levelGapLimit / kThousandths;
  ratio.ratioThreshold = settings.ratio.threshold / kThousandths;
  ratio.minShare = settings.ratio.minShare / kThousandths;
  ratio.modeCoefA = settings.ratio.modeCoefA / kThousandths;
  ratio.spreadLimit = settings.ratio.spreadLimit / kThousandths;
  ratio.modeCoefC = settings.ratio.modeCoefC / kThousandths;
  ratio.modeCoefD = settings.ratio.modeCoefD / kThousandths;
  ratio.thParam = settings.ratio.secondStageThreshold / kThousandths;
  ratio.overRatioLevel = settings.overRatioLevel / kThousandths;
  ratio.overRatioThreshold = settings.overRatioThreshold / kThousandths;
  ratio.greyFloor = settings.ratioGreyFloor;
  LoadRatioCurve(ratio.curve, settings.ratioCurve);
  // The scale is a field of the main block and not of `ratioCurve`, so it is set here.
  ratio.curve.scale = settings.ratioCurveScale / kHundredThousandths;
}

RingCheckParams ToParams(const RingSettings& settings) {
  return {.greyThreshold = settings.greyThreshold,
          .innerRadius = settings.innerRadius,
          .outerRadius = settings.outerRadius,
          .maxValidLabels = settings.maxValidLabels,
          .minLabelArea = settings.minLabelArea,
          .maxLabelArea = settings.maxLabelArea,
          .radiusTolerance = settings.radiusTolerance,
          .minOccupiedDirections = settings.minDirections};
}

AreaRatioParams ToParams(const AreaRatioSettings& settings) {
  // Only `scoreThreshold` is scaled. `failureScore` keeps its value and is cast because braces
  // refuse an implicit conversion from an integer variable to `double`.
  return {.decimation = settings.decimation,
          .greyLow = settings.greyLow,
          .greyHigh = settings.greyHigh,
          .ratioFactor = settings.ratioFactor,
          .ratioLow = settings.ratioLow,
          .ratioHigh = settings.ratioHigh,
          .closingPasses = settings.closingPasses,
          .failureScore = static_cast<double>(settings.failureScore),
          .scoreThreshold = settings.scoreThreshold / kThousandths,
          .textureThreshold = settings.textureThreshold};
}

SpectrumCheckParams ToParams(const SpectrumSettings& settings) {
  SpectrumCheckParams params{.spareLowSum = settings.spareLowSum,
                             .minPatchSum = settings.minPatchSum,
                             .spareHighSum = settings.spareHighSum,
                             .maxZeroPixels = settings.maxZeroPixels,
                             .minMeanRatio = settings.meanRatioLow / kThousandths,
                             .maxMeanRatio = settings.meanRatioHigh / kThousandths};
  for (size_t column = 0; column < params.columns.size(); ++column) {
    // The block is indexed by limit first and column second, so the table is turned: `columns[2]`
    // gets `limits[0][2]` to `limits[4][2]`. The five values are positional and must keep the
    // order of the fields.
    const auto row = [&](size_t index) { return settings.limits[index][column] / kThousandths; };
    params.columns[column] = {row(0), row(1), row(2), row(3), row(4)};
  }
  return params;
}

DiffRatioParams ToParams(const DiffRatioSettings& settings) {
  return {.greyLow = settings.greyLow,
          .greyHigh = settings.greyHigh,
          .energyLow = settings.energyLow,
          .energyHigh = settings.energyHigh,
          .energyPeakMin = settings.energyPeakMin,
          .slope = settings.slope / kHundredThousandths,
          .offset = settings.offset / kHundredThousandths};
}

void LoadChecks(CheckState& checks, const ModuleSettings& settings) {
  checks.enabled = settings.captureChecks;
  LoadRatioCheck(checks.ratio, settings);
  // Copies the value that `LoadRatioCheck` has just converted, so it must follow that call.
  checks.ratioSecondStageThreshold = checks.ratio.thParam;
  checks.ring = ToParams(settings.ring);
  checks.areaRatio = ToParams(settings.areaRatio);
  checks.moment = {.greyThreshold = settings.momentGreyThreshold,
                   .ratioThreshold = settings.momentRatioThreshold / kThousandths};
  checks.spectrum = ToParams(settings.spectrum);
  checks.diffRatio = ToParams(settings.diffRatio);
  // Copies the whole source array, so the destination must be at least as long.
  std::ranges::copy(settings.differenceReferences, checks.differenceReferences.begin());
  checks.maskScoreThreshold = settings.maskScoreThreshold / kThousandths;
  checks.segmentLimit = settings.segmentLimit;
  // `segmentLimit` is held twice, alone and as the first of this pair, so both must change
  // together.
  checks.segmentLimits = {settings.segmentLimit, settings.twoStageSegmentLimit};
}

void LoadEnrolment(EnrolmentState& enrolment, const ModuleSettings& settings) {
  // The block holds both scores with the opposite sign: 7500 becomes -0.75. Dividing first yields
  // a `double`, so the minus does not act on an integer, where an unsigned one would wrap round.
  enrolment.acceptanceScore = -(settings.acceptanceScore / kScoreScale);
  enrolment.consistencyScore = -(settings.consistencyScore / kScoreScale);
  // Layout 2 gives 1020 bytes and every other value 1024; the limit is what remains after the
  // header reserve.
  const uint32_t cardBytes = settings.cardLayout == kSmallCardLayout ? kSmallCardBytes : kCardBytes;
  enrolment.compactByteLimit = cardBytes - EnrolmentState::kTemplateHeaderReserve;
  // Any setting but 0 becomes 1, so the field holds one of two values.
  enrolment.compactPacking = settings.compactPacking != 0 ? 1 : 0;
}

void LoadIdentification(IdentificationState& identification, const ModuleSettings& settings) {
  identification.sequential = settings.sequentialIdentify != 0;
  identification.n1LevelGap = settings.n1LevelGap;
  identification.admitOldHL = settings.admitOldHL != 0;
  identification.cutoff = settings.cutoff;
  identification.preselection = settings.preselection;
  // Must follow the copy of the whole `preselection` block, which would overwrite it. A 0 becomes
  // 40, while a 1 stays 1.
  if (settings.preselection.minimumKeep == 0) identification.preselection.minimumKeep = kDefaultMinimumKeep;
  identification.workers = settings.workers;
}

}  // namespace

void LoadModuleSettings(ModuleRecord& module, const ModuleSettings& settings) {
  LoadChecks(module.checks, settings);
  LoadEnrolment(module.enrolment, settings);
  LoadIdentification(module.identification, settings);

  module.capture.detectorChecks = settings.detectorChecks;
  module.capture.enrolLineMapSetting = settings.enrolLineMapSetting;
  module.capture.verifyLineMapSetting = settings.verifyLineMapSetting;

  module.matching.curves = settings.curves;
  std::ranges::copy(settings.secondTable, module.matching.secondTable.begin());
  module.matching.secondStage = settings.secondStage;

  // The setting counts tenths: 85 becomes 8.5.
  module.card.firstThreshold = settings.cardThreshold / kCardThresholdScale;
  module.card.mode = settings.cardMode;
}

}  // namespace kel
