// The one record that steers every matcher.
#pragma once

#include <cstdint>
#include <limits>

#include "matching/match_result.h"

namespace kel {

/// As a lower bound on distances, it is never reached.
inline constexpr double kLowestDistance = std::numeric_limits<double>::lowest();

/// As the limit of a hypothesis cut, it lets every distance pass.
inline constexpr double kNoCutLimit = -1.0;

/// The matching modes that have defaults of their own. Higher modes sample fewer points and poses.
inline constexpr int kFirstMatchMode = -1;
inline constexpr int kLastMatchMode = 4;

/// The `momentSetting` under which match records carry a moment grid.
inline constexpr int kBuildMomentGrid = 2;

/// Values of `chosenMatcher`. A number from 2 to 25 also names the multi-hypothesis matcher of that size.
inline constexpr uint32_t kBestHypothesisMatcher = 1;
inline constexpr uint32_t kDistinctHypothesesMatcher = 2;
inline constexpr uint32_t kMaxMatcherSetting = 25;

/// The coefficients that turn measured quantities into the final distance, and the limits that go with them.
struct ScoreModel {
  double slopeHigh = 0;  ///< The angle term above `distanceThreshold`.
  double offsetHigh = 0;
  int angleCap = 0;     ///< The largest angle difference counted, in direction-code steps.
  double slopeLow = 0;  ///< The angle term up to `distanceThreshold`.
  double offsetLow = 0;
  double distanceThreshold = 0;
  double logCoefficient = 0;  ///< The term for records that consist mainly of two long lines.
  double logOffset = 0;
  double varianceWeight = 0;  ///< The term for how evenly the lines match.
  double meanOffset = 0;
  double mWeight = 0;
  double mOffset = 0;
  double gate = 0;           ///< A two-stage pair is scored only when its pair distances sum to less.
  double twoStageLimit = 0;  ///< A pair with a larger rigid score goes no further.
  double acceptLimit = 0;    ///< A warp is scored only when its pair distances sum to less.

  friend constexpr bool operator==(const ScoreModel&, const ScoreModel&) = default;
};

/// The scales and rotations (radians) that a moment pair may propose.
struct PoseRange {
  double scaleMin = 0.8;
  double scaleMax = 1.25;
  double angleMin = -0.5235987755982988;
  double angleMax = 0.5235987755982988;
};

/// The score models for templates with the two-stage flag (`scoreFlag2` 0).
inline constexpr ScoreModel kTwoStageRigidScore = {.slopeHigh = 2.68e-05,
                                                   .offsetHigh = 0.14257,
                                                   .angleCap = 45,
                                                   .slopeLow = 2.3e-06,
                                                   .offsetLow = 0.0199,
                                                   .distanceThreshold = 0.17438404,
                                                   .logCoefficient = -0.008,
                                                   .logOffset = 0.011407,
                                                   .varianceWeight = 0.9,
                                                   .mWeight = 0.0003,
                                                   .mOffset = -0.0233,
                                                   .gate = 0.2075,
                                                   .twoStageLimit = 0.3204};
inline constexpr ScoreModel kTwoStageWarpScore = {.slopeHigh = 2.46e-05,
                                                  .offsetHigh = 0.12958,
                                                  .angleCap = 45,
                                                  .slopeLow = 2.3e-06,
                                                  .offsetLow = 0.01393,
                                                  .distanceThreshold = 0.16800197,
                                                  .logCoefficient = -0.008,
                                                  .logOffset = 0.011407,
                                                  .varianceWeight = 0.9,
                                                  .mWeight = 0.0002,
                                                  .mOffset = -0.0152,
                                                  .acceptLimit = kUnscoredDistance};

/// The rigid score model for templates without it (`scoreFlag2` 1), whose warp model is all zero.
inline constexpr ScoreModel kOneStageRigidScore = {.slopeHigh = 9e-06,
                                                   .offsetHigh = 0.052222,
                                                   .angleCap = 80,
                                                   .distanceThreshold = kLowestDistance,
                                                   .logCoefficient = -0.008,
                                                   .logOffset = 0.011407};

/// The initial values are the defaults of mode 0.
struct MatchParams {
  // Match records.
  int coordScale = 1;                ///< Records are reduced by this factor.
  double spacingFractionHigh = 0.1;  ///< Bounds on the line spacing, as fractions of the region size.
  double spacingFractionLow = 0.05;
  int momentStepsSide0 = 2;  ///< Moment-grid positions on each side of the centre, for the reference.
  int momentStepsSide1 = 1;  ///< The same for the input.
  double outlineFractionA = 0.5;
  double outlineFractionB = 0.5;
  int momentSetting = 0;  ///< Nonzero forces the best-hypothesis matcher; see also `kBuildMomentGrid`.

  // Search.
  double initialDistance = kDefaultInitialDistance;
  int pointStride = 1;  ///< Alignment and first evaluations use every n-th point of the input record.
  double hypothesisCutFirst = kNoCutLimit;
  double hypothesisCutSecond = kNoCutLimit;
  PoseRange momentRange;
  int gridAngleSteps = 2;  ///< Pose-grid steps on each side of the centre.
  int gridShiftSteps = 2;
  double gridAngleStepFactor = 0.4;  ///< Pose-grid steps as multiples of the normalised line spacing.
  double gridShiftStepFactor = 0.4;
  bool refineHypotheses = true;
  int refineIterations = 100;
  double refineTargetCost = 0.0;
  double earlyStopDistance = kLowestDistance;      ///< No further pair is tried once a distance is below it.
  double secondStageLowerBound = kLowestDistance;  ///< The key-point stage runs only for distances above it.
  bool twoStage = true;

  // Final score.
  bool scoreHypotheses = true;
  int windowSpan = 6;          ///< In cells.
  int displacementRadius = 4;  ///< In pixels.
  int scoreFlag1 = 0;
  int scoreFlag2 = 0;
  int scoreFlag3 = 0;
  ScoreModel rigidScore = kTwoStageRigidScore;
  ScoreModel warpScore = kTwoStageWarpScore;

  // The choice of matcher.
  int matchMode = 0;      ///< Only kept for the engine.
  uint32_t inputTag = 0;  ///< The first two bytes of each template, the first one low.
  uint32_t enrolledTag = 0;
  uint32_t matcherBB = 0;  ///< Settings by tag family, the input's first; below 2 means the usual matcher.
  uint32_t matcherBM = 0;
  uint32_t matcherMB = 0;
  uint32_t matcherMM = 0;
  uint32_t chosenMatcher = 0;  ///< Written by `MatchAllRecordPairsByFormat`.
};

/// Restores the defaults of a mode; an unknown one counts as the last. `matchMode` and the four matcher
/// settings keep their values.
void SetDefaultMatchParams(int mode, MatchParams& params);

/// Sets both score models from the three score flags, unless a flag is neither 0 nor 1.
void SelectScoreCoefficients(MatchParams& params);

/// The result before any pair has been matched. Assigning it resets a result.
MatchResult InitMatchResult(const MatchParams& params);

/// Format tags "HM", "HL" and "H2" form family M; "HB" and "HD" form family B.
enum class TagFamily { kOther, kM, kB };
TagFamily FamilyOfTag(uint32_t tag);

/// Whether one of the two templates is of family M and the other of family B.
bool HasMixedFamilies(const MatchParams& params);

}  // namespace kel
