/*
 * Derives the ratio threshold from a curve, loads presets of coefficients and judges whether three
 * levels are close enough to compare. The functions share no state.
 */
#include "checks/ratio_check_params.h"

#include <cstdlib>

namespace kel {

double CalcRatioThreshold(const RatioCurve& curve, double grey) {
  double slope = curve.lowerSlope;
  // With the default curve this is 0.587 - 0.03 - 27 * 0.00333, about 0.467, and the knee falls
  // near 190: grey 100 gives 0.80, grey 200 gives 1.1.
  double intercept = curve.lowerOffset + curve.ratioShift - curve.greyShift * slope;
  double base = curve.upperBase;
  double knee = (base - intercept) / slope;
  if (curve.altGain != 0 && curve.altGrey != 0) {
    slope = curve.altGain * curve.refGrey * slope / (curve.refRatio * curve.altGrey);
    intercept = curve.altGain * intercept / curve.refRatio;
    base = curve.altGain * base / curve.refRatio;
    knee = (base - intercept) / slope;
  } else if (curve.slopeSwitch) {
    slope *= curve.slopeFactor;
    // Inverse to the change of slope, so that the lower line still reaches `base` at the knee.
    knee /= curve.slopeFactor;
  }
  return grey >= knee ? grey * curve.upperSlope + base : slope * grey + intercept;
}

bool SetRatioPresets(RatioCheckParams& params, uint32_t mode) {
  constexpr uint32_t kLenientPreset = 2;
  constexpr RatioCheckParams kStandard;
  constexpr RatioCheckParams kLenient{.modeCoefA = 1.25, .spreadLimit = 0.04, .modeCoefD = 4.0};
  // The default `checkMode` doubles as the highest mode accepted.
  if (mode < kLenientPreset || mode > kStandard.checkMode) return false;

  const RatioCheckParams& preset = mode == kLenientPreset ? kLenient : kStandard;
  params.checkMode = mode;
  params.modeCoefA = preset.modeCoefA;
  params.spreadLimit = preset.spreadLimit;
  params.modeCoefC = preset.modeCoefC;
  params.modeCoefD = preset.modeCoefD;
  params.thParam = preset.thParam;
  return true;
}

LevelAgreement CheckRatioLevels(int a, int b, int c) {
  constexpr int kLargestStep = 2;
  constexpr int kLargestLastRise = 1;
  constexpr int kLargestDrift = 3;
  if (a < 0 || b < 0 || c < 0) return LevelAgreement::kInvalid;
  // The last rise is held tighter than a fall: 50, 50, 48 agree, but 50, 50, 52 differ. In 50, 48,
  // 46 each step passes, but the drift of 4 does not.
  const bool differ = std::abs(a - b) > kLargestStep || c - b > kLargestLastRise || b - c > kLargestStep ||
                      std::abs(a - c) > kLargestDrift;
  return differ ? LevelAgreement::kDiffer : LevelAgreement::kAgree;
}

}  // namespace kel
