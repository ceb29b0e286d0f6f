/*
 * Feeds flat or two-tone images to the exposure control and checks which level it asks for next.
 * The state passed to each call carries the last direction, the level of the last judged image and
 * the number of moves, so a case can either start from a chosen state or build one up over several
 * calls.
 */
#include "capture/illumination/exposure.h"

#include <gtest/gtest.h>

#include <climits>

#include "support/images.h"

namespace kel {
namespace {

using enum ExposureDirection;
using enum ExposureSampling;

constexpr Size kSize{240, 240};  // Both sampling modes judge the same 120 × 120 pixels.
constexpr ExposureParams kBeamSensor{.levelOffset = 3, .tries = 6};

Image Flat(uint8_t grey) { return Image(kSize, grey); }

TEST(Exposure, ChoosesTheNextLevel) {
  struct Case {
    const char* name;
    Image image;
    int level;
    int expected;
    ExposureState state{.sampling = kCentralHalf};
    ExposureParams params{};
  };
  // The box covers 12 of the 120 judged rows, which is a tenth of the judged pixels.
  const auto withBrightTenth = [](uint8_t grey, uint8_t bright) {
    return test::WithBox(Flat(grey), {60, 60, 120, 12}, bright);
  };
  // The formula's result is held to the maximum: 27 × 160 / 40 − 7 = 101 becomes 60. For the tenth
  // at 120, the greys 160 and 240 need 17 × 160 / 120 − 7 ≈ 16 and 17 × 240 / 120 − 7 = 27; two
  // thirds of the way is 23.3, which goes up to 24. A reversal stops halfway to the previous
  // level: from 30 back towards 40 gives 35.
  const Case cases[] = {
      {"well lit", Flat(160), 30, kKeepExposureLevel},
      {"only the centre counts", test::WithBox(Flat(0), {60, 60, 120, 120}, 160), 30, kKeepExposureLevel},
      {"the maximum would not saturate", Flat(40), 20, 60},
      {"black", Flat(0), 20, 60},
      {"dim: 17 × 160 / 70 − 7", Flat(70), 10, 32},
      {"no level suits all: a step above 27 × 80 / 40 − 7", withBrightTenth(40, 230), 20, 52},
      {"the mean asks too much: up to two thirds from 16 to 27", withBrightTenth(60, 120), 10, 24},
      {"the mean asks too much: down to two thirds from 31 to 48", withBrightTenth(120, 255), 50, 43},
      {"white, taken as 480: 67 × 160 / 480 − 7", Flat(255), 60, 15},
      {"a steep fall is cut short", Flat(255), 60, 49, {}, kBeamSensor},
      {"less than a step from the maximum", Flat(40), 57, kKeepExposureLevel},
      {"out of range at first", Flat(160), INT_MAX, 60},
      {"back up only halfway", Flat(40), 30, 35, {kLowered, 40, 1, kCentralHalf}},
      {"back down only halfway", Flat(255), 60, 45, {kRaised, 30, 1, kCentralHalf}},
      {"out of tries: no lowering", Flat(255), 60, kKeepExposureLevel, {kRaised, 30, 3, kCentralHalf}},
      {"smaller than the window", Image(Size{32, 32}, 40), 20, 60, {}},
  };
  // Each case is copied because the call updates the state, while the table is constant.
  for (Case c : cases) {
    ErrorRecord error;
    EXPECT_EQ(AdjustExposureLevel(c.image, c.level, c.params, c.state, error), c.expected) << c.name;
  }
}

TEST(Exposure, TriesCountOnlyWhileTheLevelMoves) {
  ErrorRecord error;
  ExposureState state;
  EXPECT_EQ(AdjustExposureLevel(Flat(70), 10, {}, state, error), 32);
  // The state keeps 10, the level of the judged image, and not the 32 that was asked for.
  EXPECT_EQ(state, (ExposureState{kRaised, 10, 1}));
  EXPECT_EQ(AdjustExposureLevel(Flat(160), 32, {}, state, error), kKeepExposureLevel);
  EXPECT_EQ(state, (ExposureState{kKept, 32, 1}));
  // With moves already counted, 61 is refused, whereas a first call in the table accepts even
  // INT_MAX and answers 60.
  EXPECT_FALSE(AdjustExposureLevel(Flat(160), 61, {}, state, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(Exposure, GlareAtTheMaximumDropsTheLevelAndSkipsOneCapture) {
  ErrorRecord error;
  ExposureState state;
  Image image = test::WithBox(Flat(160), {100, 100, 24, 12}, 220);  // Exactly 2 %.
  EXPECT_EQ(AdjustExposureLevel(image, 60, kBeamSensor, state, error), 48);
  // A black image would normally raise the level, but the capture right after the drop is not
  // judged.
  EXPECT_EQ(AdjustExposureLevel(Flat(0), 48, kBeamSensor, state, error), kKeepExposureLevel);
  EXPECT_EQ(state.sampling, kCentreWindow);
  // Now 287 of 14400 pixels reach 220, just under 2 %, so the level may stay at the maximum.
  image(100, 100) = 219;
  EXPECT_EQ(AdjustExposureLevel(image, 60, kBeamSensor, state, error), kKeepExposureLevel);
}

TEST(Exposure, NamesTheFirstRuleThatParametersBreak) {
  // The first entry breaks two rules and must report the earlier one. The numbers are exact, so
  // moving the checks means updating them here.
  const std::pair<ExposureParams, int> cases[] = {{{.targetLow = 240, .step = 0}, 281},
                                                  {{.targetHigh = 256}, 288},
                                                  {{.brightShare = 1.5}, 304},
                                                  {{.maxLevel = 5}, 325},
                                                  {{.tries = 0}, 339}};
  for (const auto& [params, line] : cases) {
    ErrorRecord error;
    ExposureState state;
    EXPECT_FALSE(AdjustExposureLevel(Flat(100), 5, params, state, error));
    EXPECT_EQ(error.line, line);
  }
}

}  // namespace
}  // namespace kel
