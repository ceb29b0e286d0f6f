// The settings of the intensity-ratio check, and the curve that gives its threshold.
#pragma once

#include <cstdint>

namespace kel {

/// The ratio threshold as a function of the first image's mean grey level: a rising line up to a knee, and
/// another line beyond it.
struct RatioCurve {
  double knee = 190.0;  ///< Carried with the settings; the knee in use follows from the two lines.
  double upperSlope = 0.0;
  double upperBase = 1.1;
  double lowerSlope = 0.00333;
  double lowerIntercept = 0.467;  ///< Carried with the settings; the one in use follows from the offset.
  double slopeFactor = 1.6;       ///< Steepens the lower line while `slopeSwitch` is on.
  bool slopeSwitch = false;
  double auxGrey = 154.0;  ///< Carried with the settings; nothing reads it.
  double lowerOffset = 0.587;
  double refRatio = 1.00333;  ///< The ratio and grey level of the sensor for which the curve was drawn.
  double refGrey = 138.0;
  double ratioShift = -0.03;  ///< This sensor's calibration as differences from that one...
  double greyShift = 27.0;
  double altGain = 0;  ///< ...or, when both are nonzero, as values that rescale the curve.
  double altGrey = 0;
  double scale = 0.8;  ///< Lowers `upperBase` and `lowerOffset` in the first stage, on request.
};

/// The ratio threshold at a mean grey level.
double CalcRatioThreshold(const RatioCurve& curve, double grey);

struct RatioCheckParams {
  uint32_t checkMode = 4;      ///< The preset last chosen.
  uint32_t greyFloor = 20;     ///< Darker pixels take no part.
  double levelGapLimit = 5.0;  ///< Images whose levels differ by this much are not compared.
  /// Used as it stands at `CheckLevel::kRatioOnly`; at other levels each stage replaces it from the curve.
  double ratioThreshold = 1.1;
  double minShare = 0.5;        ///< Of ratios at or above the threshold, to pass the first stage.
  double modeCoefA = 1.23;      ///< Carried with the settings; nothing reads it.
  double spreadLimit = 0.03;    ///< Ratios that deviate by more than four times this leave a stage undecided.
  double modeCoefC = 1.0;       ///< Logged only.
  double modeCoefD = 3.0;       ///< Logged only.
  double thParam = 10.0;        ///< The default of `RatioCheckInput::secondStageThreshold`.
  double overRatioLevel = 1.5;  ///< A ratio at or above it is too high...
  double overRatioThreshold = 0.15;  ///< ...and this share of such ratios flags the first stage.
  RatioCurve curve;
};

/// Chooses the coefficients of preset 2, 3 or 4. False, and no change, for any other.
bool SetRatioPresets(RatioCheckParams& params, uint32_t mode);

enum class LevelAgreement { kInvalid = -1, kAgree = 0, kDiffer = 1 };

/// Whether the levels of three consecutive images are close enough to compare them; none may be negative.
LevelAgreement CheckRatioLevels(int a, int b, int c);

}  // namespace kel
