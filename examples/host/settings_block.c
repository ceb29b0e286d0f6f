/*
 * Builds a complete settings block from literals written in natural units. `ExampleSettings_Fill`
 * clears the block, spreads one set of five thresholds over the curve table, then lets a helper
 * per topic write its own fields. Small converters turn real numbers into scaled integers where a
 * field wants them, and other values go in as they stand. `kThresholds` feeds both the table and
 * the card threshold.
 */
#include "settings_block.h"

#include <math.h>
#include <string.h>

// The block stores real numbers as scaled integers.
static uint32_t Scaled(double value, double scale) { return (uint32_t)lround(value * scale); }
// `lround` takes the nearest integer, so a product that lands just under a whole number does not
// lose one: 1.23 becomes 1230. The value must not be negative, as the result is unsigned.
static uint32_t Per1000(double value) { return Scaled(value, 1000); }
// Keeps two more digits for small slopes: 0.00333 becomes 333, where `Per1000` would leave 3.
static uint32_t Per100000(double value) { return Scaled(value, 100000); }
static int32_t SignedScaled(double value, double scale) { return (int32_t)lround(value * scale); }
static int32_t SignedPer1000(double value) { return SignedScaled(value, 1000); }
static int32_t SignedPer100000(double value) { return SignedScaled(value, 100000); }

// Strictest first: `SetIdentification` relies on index 0 being level 0 when it derives the card
// threshold.
static const double kThresholds[kZelFarLevelCount] = {EXAMPLE_THRESHOLDS};

// A card knows thresholds on a scale of its own: the scaled slots of the table hold these values.
static double OnCardScale(double threshold) { return -threshold * 109226.67 - 768.632; }

static void SetEnrolment(ModuleSettings* settings) {
  // The negative scale makes a positive integer of a negated distance: -0.2083 is stored as 2083
  // and -0.21 as 2100, so the looser limit is the larger number.
  settings->acceptanceScore = Scaled(-0.2083, -10000);
  settings->consistencyScore = Scaled(-0.21, -10000);
  settings->enrolLineMapSetting = 1;
  settings->verifyLineMapSetting = 1;
}

static void SetIdentification(ModuleSettings* settings) {
  // -1, not 0, switches the ambiguity check and the cut-offs off: 0 is a limit like any other.
  settings->n1LevelGap = kZelLimitOff;
  // A member left out of such an initialiser becomes zero, which for a limit is a real limit. Each
  // limit therefore has to be switched off by name.
  settings->cutoff = (CutoffSettings){.bestLimit = kZelLimitOff,
                                      .gapLimit = kZelLimitOff,
                                      .spreadLimit = kZelLimitOff,
                                      .identifyPercent = 4.0,
                                      .identifyMinimum = 40,
                                      .indexOnlyPercent = 2.0,
                                      .indexOnlyMinimum = 20};
  settings->preselection = (PreselectionSettings){.keepPercentHM = 6,
                                                  .keepPercentHL = 6,
                                                  .keepPercentH2Format1 = 6,
                                                  .keepPercentH2Format0 = 6,
                                                  .admitH2 = 1,
                                                  .minimumKeep = 40};
  // The times take effect as soon as a host asks for workers. A worker may pause for a slice, and the next
  // search waits for it: a slice of 10 made searches of one candidate on 16 workers take 9 ms in place of 3.
  settings->workers = (WorkerSettings){.workerCount = 0,
                                       .jobTimeout = 60000,
                                       .waitSlice = 1,
                                       .joinWait = 5000,
                                       .threadWait = 1000,
                                       .stopGrace = 1000};
  // A card's first step gives a vector up to this much more credit than its second. With that added, it
  // accepts only what even the strictest threshold would.
  const double firstStepExtraCredit = 0.0171;
  // The credit moves the threshold towards zero, and so to a smaller, stricter number on the
  // card's scale: -0.168 + 0.0171 = -0.1509 gives about 15713.7, against 17581.4 without it. The
  // field takes ten times that, about 157137.
  settings->cardThreshold = 10 * OnCardScale(kThresholds[0] + firstStepExtraCredit);
}

static void SetIntensityRatioCheck(ModuleSettings* settings) {
  settings->ratio = (RatioSettings){.levelGapLimit = Per1000(5.0),
                                    .threshold = Per1000(1.1),
                                    .minShare = Per1000(0.5),
                                    .modeCoefA = Per1000(1.23),
                                    .spreadLimit = Per1000(0.03),
                                    .modeCoefC = Per1000(1.0),
                                    .modeCoefD = Per1000(3.0),
                                    .secondStageThreshold = Per1000(10.0)};
  // Entered unscaled, while the two values below are in thousandths: 1.5 becomes 1500 and 0.15
  // becomes 150.
  settings->ratioGreyFloor = 20;
  settings->overRatioLevel = Per1000(1.5);
  settings->overRatioThreshold = Per1000(0.15);
  // Two scales share this struct. `knee`, `auxGrey`, `refGrey` and `greyShift` are in thousandths,
  // so 190.0 is stored as 190000; the other members are in hundred-thousandths, so 1.00333 is
  // stored as 100333. Picking the wrong helper shifts a value by a factor of 100, and the compiler
  // does not notice.
  settings->ratioCurve = (RatioCurveSettings){.knee = Per1000(190.0),
                                              .upperSlope = Per100000(0.0),
                                              .upperBase = Per100000(1.1),
                                              .lowerSlope = Per100000(0.00333),
                                              .lowerIntercept = Per100000(0.467),
                                              .slopeFactor = Per100000(1.6),
                                              .auxGrey = Per1000(154.0),
                                              .lowerOffset = Per100000(0.587),
                                              .refRatio = Per100000(1.00333),
                                              .refGrey = Per1000(138.0),
                                              .negatedRatioShift = Per100000(0.03),
                                              .greyShift = Per1000(27.0)};
  settings->ratioCurveScale = SignedPer100000(0.8);
}

static void SetSpectralCheck(SpectrumSettings* spectrum) {
  static const double kLimits[kZelSpectrumRowCount][kZelSpectrumColumnCount] = {
      {106.0, 106.0, 0, 0, 106.0, 106.0},        // power at frequency zero
      {101.8, 99.25, 6.38, 6.38, 104.7, 104.5},  // first band, maximum
      {81.0, 81.0, 0.1, 0.1, 83.7, 90.8},        // first band, minimum
      {93.2, 90.65, 3.71, 3.71, 95.1, 95.1},     // second band, maximum
      {74.0, 74.0, 0.09, 0.09, 75.9, 80.65},     // second band, minimum
  };
  // Position decides the meaning: a row or column moved in `kLimits` lands in another limit of the
  // block. Entries are stored in thousandths, so 99.25 becomes 99250.
  for (size_t row = 0; row < kZelSpectrumRowCount; ++row) {
    for (size_t column = 0; column < kZelSpectrumColumnCount; ++column) {
      spectrum->limits[row][column] = SignedPer1000(kLimits[row][column]);
    }
  }
  // Unscaled, unlike the two ratios below, where 1.07 becomes 1070.
  spectrum->minPatchSum = 199500;
  spectrum->maxZeroPixels = 60;
  spectrum->meanRatioLow = SignedPer1000(1.07);
  spectrum->meanRatioHigh = SignedPer1000(1.45);
}

// These take effect once a host sets `captureChecks` or `kZelFlagCaptureChecks`.
static void SetImageChecks(ModuleSettings* settings) {
  // Each step writes its own part of the block, so their order does not matter.
  SetIntensityRatioCheck(settings);
  SetSpectralCheck(&settings->spectrum);
  settings->ring = (RingSettings){.greyThreshold = 240,
                                  .innerRadius = 30,
                                  .outerRadius = 180,
                                  .maxValidLabels = 15,
                                  .minLabelArea = 20,
                                  .maxLabelArea = 1000,
                                  .radiusTolerance = 50,
                                  .minDirections = 3};
  // Only `scoreThreshold` is scaled here, to 64000.
  settings->areaRatio = (AreaRatioSettings){.decimation = 2,
                                            .greyLow = 20,
                                            .greyHigh = 240,
                                            .ratioFactor = 10,
                                            .ratioLow = 11,
                                            .ratioHigh = 15,
                                            .closingPasses = 3,
                                            .failureScore = 9999,
                                            .scoreThreshold = Per1000(64.0),
                                            .textureThreshold = 0};
  settings->diffRatio = (DiffRatioSettings){.greyLow = 34,
                                            .greyHigh = 255,
                                            .energyLow = 1156,
                                            .energyHigh = 41616,
                                            .energyPeakMin = 10000,
                                            .slope = SignedPer100000(0.003),
                                            .offset = SignedPer100000(0.2)};
  settings->differenceReferences[0] = 1400;
  settings->differenceReferences[1] = 1400;
  settings->momentGreyThreshold = 60;
  settings->momentRatioThreshold = Per1000(1.48);
  settings->maskScoreThreshold = Per1000(2.3);
  settings->segmentLimit = 110;
  settings->twoStageSegmentLimit = 80;
}

void ExampleSettings_Fill(ModuleSettings* settings) {
  // Has to come first: it gives the fields that no helper sets a defined zero, and it wipes
  // whatever was entered earlier. A host makes its own changes after the fill.
  memset(settings, 0, sizeof *settings);
  ExampleSettings_SetThresholds(settings, kThresholds);
  SetEnrolment(settings);
  SetIdentification(settings);
  SetImageChecks(settings);
}

// Writes the curve table and nothing else, so it can follow `ExampleSettings_Fill` to enter other
// thresholds. The enrolment scores and `cardThreshold` keep the values they had.
void ExampleSettings_SetThresholds(ModuleSettings* settings, const double thresholds[kZelFarLevelCount]) {
  ThresholdCurveTable* table = &settings->curves;
  for (size_t row = 0; row < kZelCurveRowCount; ++row) {
    for (size_t column = 0; column < kZelCurveColumnCount; ++column) {
      for (size_t format = 0; format < kZelCurveFormatCount; ++format) {
        for (size_t slot = 0; slot < kZelCurveSlotCount; ++slot) {
          // The slot index is a set of bits: a slot with the `kZelCurveSlotScaled` bit takes the
          // card's scale, whatever its other bits are. Levels 0 and 4 are -0.168 and -0.21 in a
          // plain slot but about 17581.4 and 22169.0 in a scaled one, so the strictest threshold
          // is the largest there and the smallest here.
          const int scaled = (slot & kZelCurveSlotScaled) != 0;
          for (size_t level = 0; level < kZelFarLevelCount; ++level) {
            table->thresholds[row][column][format][slot][level] =
                scaled ? OnCardScale(thresholds[level]) : thresholds[level];
          }
        }
      }
    }
  }
}
