/*
 * Checks how a module's settings, flags and parameters end up in its state, and how sensor shading
 * and camera calibration follow the sensor's orientation. The fixture tests load a settings block
 * or set flags and parameters, then read the resulting fields of the module directly. One test
 * builds a module record without an engine, and the last three call the shading and calibration
 * functions on plain values. Within a test the order of calls matters, since later flags and
 * calibrations act on what earlier ones left.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/match_engine.h"
#include "module/camera_calibration.h"
#include "module/flags.h"
#include "module/module_fixture.h"
#include "module/parameters.h"
#include "module/sensor_shading.h"
#include "module/settings.h"

namespace kel::test {
namespace {

using Configuration = ModuleFixture;

// Every 32-bit word holds its own offset, so each field shows where it was read and how it was scaled.
ModuleSettings NumberedSettings() {
  // The size of ModuleSettings must be a multiple of 4, because the copy below takes sizeof
  // settings bytes from these words.
  std::vector<uint32_t> words(sizeof(ModuleSettings) / 4);
  for (uint32_t i = 0; i < words.size(); ++i) words[i] = 4 * i;
  ModuleSettings settings;
  std::memcpy(&settings, words.data(), sizeof settings);
  return settings;
}

TEST_F(Configuration, SettingsAreReadAtTheirOffsetsAndScales) {
  LoadModuleSettings(module, NumberedSettings());
  const CheckState& checks = module.checks;
  const RatioCurve& curve = checks.ratio.curve;
  const IdentificationState& search = module.identification;
  // An expected value is the field's byte offset times its scale: 0.036 is offset 36 in
  // thousandths, 0.00352 is offset 352 in hundred-thousandths, and -0.0072 is offset 72 in
  // ten-thousandths with the sign turned. Only compactPacking differs, coming out as 1. When a
  // field moves in the settings, its number here has to move with it.
  const std::pair<double, double> kFields[] = {{checks.ratio.levelGapLimit, 0.036},
                                               {checks.ratio.spreadLimit, 0.052},
                                               {checks.ratioSecondStageThreshold, 0.064},
                                               {module.enrolment.acceptanceScore, -0.0072},
                                               {module.enrolment.consistencyScore, -0.0076},
                                               {checks.ring.innerRadius, 108},
                                               {checks.ring.minOccupiedDirections, 132},
                                               {checks.ratio.overRatioThreshold, 0.14},
                                               {checks.areaRatio.failureScore, 172},
                                               {checks.areaRatio.scoreThreshold, 0.176},
                                               {checks.segmentLimit, 184},
                                               {checks.moment.ratioThreshold, 0.192},
                                               {checks.maskScoreThreshold, 0.196},
                                               {checks.spectrum.columns[4].firstBandMin, 0.264},
                                               {checks.spectrum.maxZeroPixels, 332},
                                               {checks.spectrum.maxMeanRatio, 0.34},
                                               {curve.upperBase, 0.00352},
                                               {curve.slopeFactor, 0.00364},
                                               {curve.refRatio, 0.00376},
                                               {curve.refGrey, 0.38},
                                               {curve.ratioShift, -0.00384},
                                               {curve.altGrey, 0.396},
                                               {checks.ratio.greyFloor, 400},
                                               {module.capture.detectorChecks, 408},
                                               {module.enrolment.compactPacking, 1},
                                               {checks.diffRatio.offset, 0.23676},
                                               {curve.scale, 0.2368},
                                               {module.card.mode, 23704},
                                               {search.cutoff.spreadLimit, 23720},
                                               {search.cutoff.indexOnlyMinimum, 23752},
                                               {module.matching.secondStage, 23760},
                                               {module.capture.verifyLineMapSetting, 23768},
                                               {search.preselection.minimumKeep, 23796},
                                               {search.workers.jobTimeout, 23804}};
  // The loop prints no field name on failure, but the expected value points to the row of the
  // table.
  for (const auto& [actual, expected] : kFields) EXPECT_DOUBLE_EQ(actual, expected);
}

TEST_F(Configuration, SpectralLimitsMayBeNegative) {
  ModuleSettings settings{};
  // The second index picks the column and the value counts thousandths. Numbered settings hold
  // only small positive words, so they cannot show a lost sign: read as unsigned, -1500 would
  // become 4294965.796 instead of -1.5.
  settings.spectrum.limits[2][4] = -1500;
  settings.spectrum.meanRatioLow = -20;
  LoadModuleSettings(module, settings);
  EXPECT_DOUBLE_EQ(module.checks.spectrum.columns[4].firstBandMin, -1.5);
  EXPECT_DOUBLE_EQ(module.checks.spectrum.minMeanRatio, -0.02);
}

TEST_F(Configuration, SomeSettingsSelectRatherThanState) {
  EXPECT_EQ(module.enrolment.compactByteLimit, 960U);
  EXPECT_EQ(module.identification.preselection.minimumKeep, 40U);
  // The layout is not stored as a number to read back here; the value 2 selects a byte limit of
  // 956, four below the 960 seen before the load. The other settings in this block are zero.
  LoadModuleSettings(module, {.cardLayout = 2});
  EXPECT_EQ(module.enrolment.compactByteLimit, 956U);
}

TEST_F(Configuration, FlagsChooseAmongTheSettings) {
  LoadModuleSettings(module, NumberedSettings());
  // Both line map flags steer the same segment limit, so the later call decides. The results are
  // again offsets: mode 2 for verification takes the word at 84, and mode 0 for enrolment goes
  // back to the one at 184.
  SetFlag(module, kZelFlagVerifyLineMapMode, 2);
  EXPECT_EQ(module.checks.segmentLimit, 84U);
  SetFlag(module, kZelFlagEnrolLineMapMode, 0);
  EXPECT_EQ(module.checks.segmentLimit, 184U);

  // The kinds sit at the edges of the ranges: 3 and 6 take the word at offset 23684, 7 and 10 the
  // one at 23688, while 2 and 11 just outside get 0.
  for (const auto& [kind, reference] :
       {std::pair{2, 0}, {3, 23684}, {6, 23684}, {7, 23688}, {10, 23688}, {11, 0}}) {
    SetFlag(module, kZelFlagSensorKind, kind);
    // The flag's own value goes to referenceValue whatever the kind; only currentValue comes from
    // the settings.
    SetFlag(module, kZelFlagDifferenceReference, 900);
    EXPECT_EQ(module.checks.diffRatio.referenceValue, 900);
    EXPECT_EQ(module.checks.diffRatio.currentValue, reference) << kind;
  }

  // A reference, so it shows the window as each flag call leaves it.
  const DistanceWindow& window = module.distance.verifyWindow;
  SetFlag(module, kZelFlagNarrowVerifyWindow, 1);
  EXPECT_EQ(std::pair(window.min, window.max), std::pair(35, 70));
  SetFlag(module, kZelFlagNarrowVerifyWindow, 0);
  EXPECT_EQ(std::pair(window.min, window.max), std::pair(1, 80));
}

TEST_F(Configuration, TheCheckCalibrationDependsOnTheSensor) {
  // Binds the reference and resets the curve in one statement; the shifts below are measured from
  // these two values.
  RatioCurve& curve = module.checks.ratio.curve = {.refRatio = 1.0, .refGrey = 100};
  const auto calibrate = [&](CheckCalibration calibration) {
    SetParameter(module, kZelParamCheckCalibration, &calibration, sizeof calibration);
  };
  calibrate({.gain = 0, .ratio = 1.25, .grey = 130});
  // Shifts are differences from the curve's references: 1.25 - 1.0 = 0.25 and 130 - 100 = 30.
  EXPECT_EQ(std::pair(curve.ratioShift, curve.greyShift), std::pair(0.25, 30.0));

  module.sensor.kind = 3;
  // For this sensor kind a calibration with zero gain selects the pair mode of the spectral check.
  calibrate({.gain = 0, .ratio = 1.5, .grey = 120});
  EXPECT_EQ(module.checks.spectrumMode.mode, SpectralMode::kPair);
  calibrate({.gain = 1.2, .ratio = 1.5, .grey = 120});
  // With a gain, the gain and grey are stored as the alternative values. The ratio shift is still
  // the 0.25 of the first calibration, since 1.5 would have given 0.5.
  EXPECT_EQ(std::tuple(curve.altGain, curve.altGrey, curve.ratioShift), std::tuple(1.2, 120.0, 0.25));
  EXPECT_EQ(module.checks.spectrumMode.level, 20);
}

// What a module without an engine, as after a failed creation, does with flags that need one.
TEST(FlagsWithoutAnEngine, OnlyTheProcessedImageIsNotStored) {
  // Has to be created before the module and read after the inner block has destroyed it, or the
  // module's own memory would upset the balance.
  const MemoryWatch memory;
  {
    ModuleRecord module(0, 2, 0);
    const auto codeOf = [&](int32_t flag, uint32_t value) {
      return CatchFailure(module, [&] { SetFlag(module, flag, value); });
    };
    EXPECT_EQ(codeOf(kZelFlagProcessedImage, 2), kZelErrorNoModule);
    EXPECT_EQ(GetFlag(module, kZelFlagProcessedImage), 0U);
    // This flag reports the same error as the processed image, yet its value is kept, so an error
    // code alone does not tell whether the flag changed.
    EXPECT_EQ(codeOf(kZelFlagCorrectionMode, 1), kZelErrorNoModule);
    EXPECT_EQ(module.capture.correctionMode, 1U);
    EXPECT_EQ(codeOf(kZelFlagTrace, 1), kZelOk);
  }
  EXPECT_TRUE(memory.Balanced());
}

// The host's block, the correction mode chosen for it and the angles kept for enrolment go together: a block
// that the engine refuses leaves all three as they were.
TEST_F(Configuration, ARefusedHostBlockKeepsTheModeAndThePoseValues) {
  SetFlag(module, kZelFlagCorrectionMode, 1);
  SetFlag(module, kZelFlagSampleSlots, 1);
  MatchEngine& engine = *module.engine;
  const auto supply = [&](HostCaptureData data) {
    // Turns a failure into its code, so that a refused block can be followed by checks of the
    // state it left.
    return CodeOf([&] { SetParameter(module, kZelParamHostCaptureData, &data, sizeof data); });
  };

  // The angles are nonzero, so any that got through to the tolerances in spite of the refusal
  // would show against the zeros expected below.
  ZelHandPose outside{.angles = {4, 5, 6}, .handBox = {700, 710, 10, 20}};
  EXPECT_EQ(supply({.flags = kZelHostPoseWithBox, .pose = &outside}), kZelErrorProcessing);
  EXPECT_EQ(engine.GetCorrectionMode(), CorrectionMode::kPostureModel);
  EXPECT_EQ(module.enrolment.quantityTolerances, (std::array{0.0, 0.0, 0.0}));
  EXPECT_FALSE(engine.GetHostCaptureData());

  const ZelHandPose inside{.angles = {1, 2, 3}, .handBox = {10, 600, 20, 400}};
  ASSERT_EQ(supply({.flags = kZelHostPoseWithBox, .pose = &inside}), kZelOk);
  // The box bit overrides the mode set by flag at the start, and the three angles become the
  // enrolment tolerances.
  EXPECT_EQ(engine.GetCorrectionMode(), CorrectionMode::kHandBox);
  EXPECT_EQ(module.enrolment.quantityTolerances, (std::array{1.0, 2.0, 3.0}));

  // Without the box bit the flag's own mode would be chosen; the pose is missing, so it is not.
  EXPECT_EQ(supply({.flags = kZelHostPose}), kZelErrorProcessing);
  // The block accepted before is still in force, with its mode and its flags.
  EXPECT_EQ(engine.GetCorrectionMode(), CorrectionMode::kHandBox);
  EXPECT_EQ(engine.GetHostCaptureData().value().flags, static_cast<uint32_t>(kZelHostPoseWithBox));
}

TEST(SensorShadingChoice, FollowsKindTableAndOrientation) {
  // The first and last entries of both profiles are enough to tell a swap of the two from a
  // reversal of either.
  const auto corners = [](const SensorState& sensor) {
    const SensorShading shading = ChooseSensorShading(sensor).value();
    return std::array<int, 4>{shading.columns.front(), shading.columns.back(), shading.rows.front(),
                              shading.rows.back()};
  };
  EXPECT_EQ(corners({.kind = 2}), (std::array{1782, 1533, 2211, 1936}));
  // A quarter turn makes the rows' profile the columns' one as it stands, and the columns' profile
  // the rows' one reversed. Orientation 2 reverses both, and orientation 3 swaps them with the
  // reversal on the other side.
  EXPECT_EQ(corners({.kind = 2, .orientation = 1}), (std::array{2211, 1936, 1533, 1782}));
  EXPECT_EQ(corners({.kind = 2, .orientation = 2}), (std::array{1533, 1782, 1936, 2211}));
  EXPECT_EQ(corners({.kind = 2, .orientation = 3}), (std::array{1936, 2211, 1782, 1533}));
  EXPECT_EQ(corners({.kind = 3}), (std::array{1837, 1837, 1837, 1837}));
  EXPECT_EQ(ChooseSensorShading({.kind = 4})->rows[22], 2547);
  // Differs from the first case only in the table, so zero there means no shading even for a kind
  // that has one.
  EXPECT_FALSE(ChooseSensorShading({.kind = 2, .shadingTable = 0}));
  EXPECT_FALSE(ChooseSensorShading({.kind = 1}));
}

TEST(CameraCalibrationTurn, MovesThePrincipalPointAndTheBeamsAlike) {
  const CameraCalibration upright{.cameraCount = 12,
                                  .beamCount = 7,
                                  .camera = {2, 12, 640, 480, 0.0075, 0, 0, 3, 5, -0.014, 0.002, 1.2},
                                  .beams = {1, 3, 5, 7, 0.3, 0.5, 1}};
  // Each step takes (x, y) to (y, -x), so (3, 5) becomes (5, -3), then (-3, -5), then (-5, 3).
  const std::array<std::pair<double, double>, 4> kTurned{{{3, 5}, {5, -3}, {-3, -5}, {-5, 3}}};
  for (uint32_t orientation = 0; orientation < kTurned.size(); ++orientation) {
    const auto [x, y] = kTurned[orientation];
    CameraCalibration expected = upright;
    expected.camera[7] = x;
    expected.camera[8] = y;
    // Entries 1 and 2 of the beams move with the principal point, and 4 and 5 turn as a direction
    // a tenth as long. The 7 between them and the first and last entries stay.
    std::ranges::copy(std::array{x, y, 7.0, x / 10, y / 10}, expected.beams + 1);
    const CameraCalibration turned = RotateCameraCalibration(upright, orientation);
    // Compares the whole array, so 640 and 480 must keep their places even at a quarter turn.
    EXPECT_TRUE(std::ranges::equal(turned.camera, expected.camera)) << orientation;
    EXPECT_TRUE(std::ranges::equal(turned.beams, expected.beams)) << orientation;
  }
}

TEST(CameraCalibrationTurn, AQuarterTurnSwapsTheScalesOfTheAxes) {
  const CameraCalibration wide{.cameraCount = 12,
                               .camera = {2, 12, 640, 480, 0.0075, 1, 0, 0, 0, 8, 32, 1.5}};
  // Entry 5 is a scale less one, here 1 + 1 = 2, and the turn inverts it: 1 / 2 - 1 = -0.5. The
  // others follow as 8 / 2^2 = 2, 32 / 2^4 = 2 and 1.5 * 2 = 3. Powers of two keep these exact,
  // which the plain equality relies on.
  const CameraCalibration turned = RotateCameraCalibration(wide, 1);
  EXPECT_EQ((std::array{turned.camera[5], turned.camera[9], turned.camera[10], turned.camera[11]}),
            (std::array{-0.5, 2.0, 2.0, 3.0}));
}

}  // namespace
}  // namespace kel::test
