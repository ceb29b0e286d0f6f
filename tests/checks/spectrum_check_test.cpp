/*
 * Tests the check that transforms a central patch of one image, or of the difference of two, and
 * compares the power in two rings of frequencies with limits. The expected powers come from a
 * transform written out from its definition, or from stripes and flat images whose spectrum is
 * known. Further tests cover which verdicts stand for a given mean ratio and calibration level,
 * which column of limits is chosen, and what happens when the image is too small for the patch.
 * The last ones test the cutting and stretching of the patches alone.
 */
#include "checks/spectrum_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <vector>

#include "checks/spectrum_patch.h"
#include "support/painting.h"
#include "support/random.h"

namespace kel::test {
namespace {

constexpr SpectrumCheckMode kPairMode{SpectralMode::kPair};
// Level 25 lets a pair's verdict stand; 24 leaves it undecided.
constexpr SpectrumCheckMode kCalibratedMode{SpectralMode::kSingleOrPair, 25};

/// Vertical stripes with that many cycles in 128 pixels.
double Wave(int x, int cycles) { return std::cos(2 * kPi * cycles * x / 128); }

/// The power in rings `first` to `last` of the 128 × 128 image `patch(x, y)`, straight from the definition.
template <typename Patch>
double DirectPower(Patch patch, int first, int last) {
  const Image image = Paint({128, 128}, patch);
  std::vector<std::complex<double>> turns;
  // The 128 roots of unity, so that the sums below need no further sine or cosine.
  for (int i = 0; i < 128; ++i) turns.push_back(std::polar(1.0, -2 * kPi * i / 128));
  double power = 0;
  for (int v = -last; v <= last; ++v) {
    for (int u = -last; u <= last; ++u) {
      // A ring takes the frequencies whose distance from zero rounds to its number. Both halves of
      // the plane are visited, so a wave contributes twice, at (u, v) and (-u, -v).
      const long ring = std::lround(std::hypot(u, v));
      if (ring < first || ring > last) continue;
      std::complex<double> sum;
      for (int i = 0; i < 128 * 128; ++i)
        sum += 1.0 * image.Pixels()[i] * turns[(u * (i % 128) + v * (i / 128)) & 127];
      power += std::norm(sum);
    }
  }
  return power;
}

/// A reduced hand mask with that many background pixels under the patch, and many more beside it.
Image MaskWithZeros(int zeros) {
  Image mask =
      Paint({160, 120}, [](int x, int y) { return x >= 64 && x <= 95 && y >= 48 && y <= 70 ? 255 : 0; });
  // The zeros fill rows of 32 from the top of the patch, so 61 of them stay within its first two
  // rows.
  for (int i = 0; i < zeros; ++i) mask(64 + i % 32, 48 + i / 32) = 0;
  return mask;
}

TEST(SpectrumCheck, PairBandsMatchADirectTransform) {
  Random random(1);
  const Image a =
      Paint(kCaptureSize, [&](int x, int y) { return 130 + 20 * Wave(x + y, 4) + random.Int(-25, 25); });
  const Image b = Paint(kCaptureSize, [&](int, int) { return random.Chance(0.02) ? 19 : 100; });

  for (const bool pairMode : {true, false}) {
    // Up to 60 background pixels leave the patch as it is; from 61 on its upper half is replaced.
    for (const int zeros : {60, 61}) {
      SCOPED_TRACE(testing::Message() << pairMode << ' ' << zeros);
      const auto patch = [&](int x, int y) {
        // The patch has 94 rows, and the rows up to 128 mirror its lower end: row 94 repeats 93,
        // and row 127 repeats 60.
        if (y >= 94) y = 187 - y;
        // The upper half is taken from the lower one, mirrored: row 0 becomes 93 and row 46
        // becomes 47. The rows folded just before are at least 60 and unaffected.
        if (zeros > 60 && y < 47) y = 93 - y;
        // The difference of the pair mode is 126 columns wide from column 1 or ends at 126; either
        // way column 127 is expected to repeat column 126.
        if (pairMode) x = std::min(x, 126);
        const int difference = a(256 + x, 193 + y) - b(256 + x, 193 + y);
        if (!pairMode) return std::clamp(difference, 0, 128) * 255.0 / 128;
        // Pair mode blackens pixels where the second image is below 20, which the planted 19s
        // provoke, and stretches differences of 0 to 64. The other mode has no such floor and
        // stretches 0 to 128.
        return b(256 + x, 193 + y) < 20 ? 0 : std::clamp(difference, 0, 64) * 255.0 / 64;
      };
      const Image mask = MaskWithZeros(zeros);
      const auto result = CheckSpectrum({.first = a, .second = b, .handMask = mask, .meanRatio = 1.3},
                                        pairMode ? kPairMode : kCalibratedMode, {});
      EXPECT_NEAR(result->bands.zeroPower, 10 * std::log10(DirectPower(patch, 0, 0)), 1e-9);
      EXPECT_NEAR(result->bands.first, 10 * std::log10(DirectPower(patch, 3, 6)), 1e-9);
      EXPECT_NEAR(result->bands.second, 10 * std::log10(DirectPower(patch, 10, 11)), 1e-9);
      EXPECT_EQ(result->column, 4);
      EXPECT_EQ(result->zeroPixels, zeros);
    }
  }
}

/// Power goes with the square of the amplitude, so the two bands hold about these percentages.
Image StripesWithShares(double first, double second) {
  return Paint(kCaptureSize, [=](int x, int) {
    // 9 cycles fall in the band of rings 8 to 9, 10 cycles in that of 10 to 11, and 21 cycles
    // outside both to carry the rest of the 100 percent. For the shares used here the sum stays
    // within 0 to 255, so nothing is clipped.
    return 128 + 8 * (std::sqrt(first) * Wave(x, 9) + std::sqrt(second) * Wave(x, 10) +
                      std::sqrt(100 - first - second) * Wave(x, 21));
  });
}

TEST(SpectrumCheck, SingleImageIsJudgedByEachOfTheFourLimits) {
  const struct {
    double first, second;
    bool flagged;
  } cases[] = {{6.2, 3.6, false},   {6.6, 2, true},  {3, 3.9, true},
               {0.15, 0.15, false}, {0.05, 2, true}, {3, 0.05, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ' ' << c.second);
    const Image image = StripesWithShares(c.first, c.second);
    const auto result = CheckSpectrum({.first = image, .singleImage = true}, kCalibratedMode, {});
    EXPECT_NEAR(result->bands.first, c.first, 0.05);
    EXPECT_NEAR(result->bands.second, c.second, 0.05);
    EXPECT_EQ(result->verdict, FlaggedIf(c.flagged));
  }
}

TEST(SpectrumCheck, LimitsIncludeEqualityAndSomeSensorsIgnoreTheSettings) {
  const Image image = StripesWithShares(3, 2);
  SpectrumCheckParams params;
  const double band =
      CheckSpectrum({.first = image, .singleImage = true}, kCalibratedMode, params)->bands.first;
  // The minimum is set to exactly the measured value. Kinds 6 and 11 then flag, so equality counts
  // as a breach; 7 and 10 still pass, so the changed setting does not reach them.
  params.columns[2].firstBandMin = band;
  params.columns[3].firstBandMin = band;
  for (const int kind : {6, 7, 10, 11}) {
    const auto result =
        CheckSpectrum({.first = image, .singleImage = true, .sensorKind = kind}, kCalibratedMode, params);
    EXPECT_EQ(result->verdict, FlaggedIf(kind == 6 || kind == 11)) << kind;
  }
}

TEST(SpectrumCheck, SingleImageIsNotJudgedWhereThePatchLeavesTheHand) {
  const Image flat(kCaptureSize, 100);
  EXPECT_STREQ(CheckSpectrum({.first = flat, .singleImage = true}, kCalibratedMode, {})->trace.Text(),
               "[RQ-N (th:2) p(8-9)=0.000 ThMin=0.100 ThMax=6.380 p(10-11)=0.000 ThMin=0.090 ThMax=3.710 "
               "p(0)=0.000 Th=0.000 ]");
  // The bands of a flat image are 0, below both minima, which would flag. With 61 background
  // pixels under the patch the check passes instead.
  const Image mask = MaskWithZeros(61);
  EXPECT_EQ(
      CheckSpectrum({.first = flat, .singleImage = true, .handMask = mask}, kCalibratedMode, {})->verdict,
      CheckVerdict::kPass);
}

TEST(SpectrumCheck, PairVerdictStandsOnlyWhenThePairDiffersEnough) {
  using enum CheckVerdict;
  // In pair mode a pass needs a mean ratio of at least 1.07 and enough difference, while a flag
  // also stands below that ratio. At 1.46 even a flag is dropped, though at 1.45 it holds. A
  // difference of 4 selects column 5 and one of 5 column 4. The calibrated mode accepts a mean
  // ratio of 2 and depends on its level.
  const struct {
    SpectrumCheckMode mode;
    int difference;
    double meanRatio;
    bool inLimits;
    int column;
    CheckVerdict verdict;
  } cases[] = {
      {kPairMode, 30, 1.07, true, 4, kPass},
      {kPairMode, 30, 1.45, false, 4, kFlagged},
      {kPairMode, 30, 1.06, true, 4, kUndecided},
      {kPairMode, 30, 1.06, false, 4, kFlagged},
      {kPairMode, 30, 1.46, false, 4, kUndecided},
      {kPairMode, 5, 1.2, true, 4, kPass},
      {kPairMode, 4, 1.2, true, 5, kUndecided},
      {kPairMode, 4, 1.2, false, 5, kFlagged},
      {kCalibratedMode, 4, 2, true, 4, kPass},
      {{SpectralMode::kSingleOrPair, 24}, 30, 1.2, false, 4, kUndecided},
  };
  const Image b(kCaptureSize, 100);
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    SpectrumCheckParams params;  // A flat patch has both bands at 0 dB.
    // Limits of -1 to 1 enclose 0 dB. The default minima are far above it, so the other cases
    // flag.
    if (c.inLimits) params.columns.fill({0, 1, -1, 1, -1});
    const Image a(kCaptureSize, static_cast<uint8_t>(100 + c.difference));
    const auto result = CheckSpectrum({.first = a, .second = b, .meanRatio = c.meanRatio}, c.mode, params);
    EXPECT_EQ(result->verdict, c.verdict);
    EXPECT_EQ(result->column, c.column);
    // A difference d is stretched by 255 / 64, which rounds to 4 · d for the values used: 5 gives
    // 19.9, so 20. The calibrated mode takes no sum and reports -1.
    EXPECT_EQ(result->patchSum, c.mode.mode == SpectralMode::kPair ? 126 * 94 * 4 * c.difference : -1);
  }
}

TEST(SpectrumCheck, FailsRatherThanJudgeWhatItCannotRead) {
  const Image image(kCaptureSize, 100);
  // A default mode, a single image in pair mode, a missing partner and an image without rows give
  // no result, not a pass.
  EXPECT_FALSE(CheckSpectrum({.first = image, .second = image}, {}, {}));
  EXPECT_FALSE(CheckSpectrum({.first = image, .singleImage = true}, kPairMode, {}));
  EXPECT_FALSE(CheckSpectrum({.first = image}, kCalibratedMode, {}));
  EXPECT_FALSE(CheckSpectrum({.second = image}, kPairMode, {}));
  EXPECT_FALSE(CheckSpectrum({.first = Image({128, 0}), .second = Image({128, 0})}, kPairMode, {}));
  EXPECT_FALSE(CheckSpectrum({.singleImage = true}, kCalibratedMode, {}));
  const Image low({640, 100}, 100);
  // 100 rows are enough, since the patch is 94 high.
  EXPECT_TRUE(CheckSpectrum({.first = low, .second = low}, kPairMode, {}));
}

// The patches are cut from the middle only of an image larger than they are, and stay black otherwise. A
// black patch has no power in either band, which flags the capture; the sum of the pair's difference is still
// taken over the smaller window of 126 x 94 where that fits.
TEST(SpectrumCheck, JudgesABlackPatchWhereTheImageIsNoLargerThanIt) {
  using enum CheckVerdict;
  constexpr SpectrumCheckMode kUntrustedLevel{SpectralMode::kSingleOrPair, 24};
  constexpr int kDifferenceSum = 126 * 94 * 120;  // A difference of 30 is stretched to 30 * 255 / 64, 120.
  const struct {
    Size size;
    SpectrumCheckMode mode;
    bool single, turned;
    double meanRatio;
    int zeros;  ///< Of the hand mask under the patch; -1 for no mask.
    CheckVerdict verdict;
    int column, patchSum;
  } cases[] = {
      {{127, 480}, kPairMode, false, false, 1.2, -1, kFlagged, 4, kDifferenceSum},
      {{127, 480}, kPairMode, false, false, 1.46, -1, kUndecided, 4, kDifferenceSum},
      {{640, 94}, kPairMode, false, false, 1.2, -1, kFlagged, 5, 0},
      {{640, 100}, kPairMode, false, true, 1.2, -1, kFlagged, 5, 0},
      {{1, 1}, kPairMode, false, false, 1.2, -1, kFlagged, 5, 0},
      {{128, 480}, kCalibratedMode, false, false, 0, -1, kFlagged, 4, -1},
      {{128, 480}, kUntrustedLevel, false, false, 0, -1, kUndecided, 4, -1},
      {{128, 96}, kCalibratedMode, true, false, 0, -1, kFlagged, 2, -1},
      {{640, 100}, kCalibratedMode, true, true, 0, -1, kFlagged, 2, -1},
      {{128, 96}, kCalibratedMode, true, false, 0, 61, kPass, 2, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const Image a(c.size, 130);
    const Image b(c.size, 100);
    const Image mask = c.zeros < 0 ? Image() : MaskWithZeros(c.zeros);
    const auto result = CheckSpectrum({.first = a,
                                       .second = c.single ? ImageView() : ImageView(b),
                                       .singleImage = c.single,
                                       .handMask = mask,
                                       .quarterTurned = c.turned,
                                       .meanRatio = c.meanRatio},
                                      c.mode, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->verdict, c.verdict);
    EXPECT_EQ(result->column, c.column);
    EXPECT_EQ(result->patchSum, c.patchSum);
    if (c.zeros >= 0) continue;
    EXPECT_EQ(result->bands.first, 0);
    EXPECT_EQ(result->bands.second, 0);
    EXPECT_EQ(result->bands.zeroPower, 0);
  }

  const Image a({127, 480}, 130);
  const Image b({127, 480}, 100);
  EXPECT_STREQ(CheckSpectrum({.first = a, .second = b, .meanRatio = 1.2}, kPairMode, {})->trace.Text(),
               "[ (th:4) p(3-6)=0.000 ThMin=83.700 ThMax=104.700 p(10-11)=0.000 ThMin=75.900 ThMax=95.100 "
               "p(0)=0.000 Th=106.000 ]");
}

// On its side the window of the sum is 126 rows high, and that of the patch 128: an image just as high holds
// it. A difference of 30 is stretched to 120, so the sum is 126 x 94 x 120, and a patch of 120 throughout,
// padded to 128 x 128, has at frequency zero the power (128 x 128 x 120)^2, 125.872 dB, and none in a band.
TEST(SpectrumCheck, TurnedWindowsAsHighAsTheImageAreRead) {
  const struct {
    int height;
    int column, patchSum;
    double zeroPower;
  } cases[] = {{126, 4, 126 * 94 * 120, 0}, {128, 4, 126 * 94 * 120, 125.872}, {125, 5, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const Image a({640, c.height}, 130);
    const Image b({640, c.height}, 100);
    const auto result =
        CheckSpectrum({.first = a, .second = b, .quarterTurned = true, .meanRatio = 1.2}, kPairMode, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->column, c.column);
    EXPECT_EQ(result->patchSum, c.patchSum);
    EXPECT_NEAR(result->bands.zeroPower, c.zeroPower, 5e-4);
    EXPECT_EQ(result->bands.first, 0);
    EXPECT_EQ(result->bands.second, 0);
    EXPECT_EQ(result->verdict, CheckVerdict::kFlagged);
  }
}

TEST(SpectrumCheck, ModeFollowsTheCalibration) {
  SpectrumCheckMode mode;
  ASSERT_TRUE(SetSpectrumCheckMode(mode, 1, 1.25, 138));
  // A refused kind must leave the mode and level of the call before untouched.
  EXPECT_FALSE(SetSpectrumCheckMode(mode, 6, 2, 100));
  EXPECT_EQ(mode.mode, SpectralMode::kSingleOrPair);
  EXPECT_EQ(mode.level, 28);
  ASSERT_TRUE(SetSpectrumCheckMode(mode, 0, 1.25, 138));
  // The calibration values are the same as in the first call, so the level of 0 comes from the
  // kind.
  EXPECT_EQ(mode.mode, SpectralMode::kPair);
  EXPECT_EQ(mode.level, 0);
}

std::vector<int> Values(ImageView image) { return {image.Pixels().begin(), image.Pixels().end()}; }

// The image must be larger than the patch; the turned window, 2 wide and 3 high here, need only fit in it.
TEST(SpectrumPatch, TurnedWindowIsSetUpright) {
  const struct {
    Size image, patch;
    std::vector<int> values;
  } cases[] = {
      {{6, 5}, {3, 2}, {13, 23, 33, 12, 22, 32}},
      {{6, 3}, {3, 2}, {3, 13, 23, 2, 12, 22}},
      {{3, 3}, {3, 2}, {0, 0, 0, 0, 0, 0}},
      {{6, 2}, {3, 1}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image.width << " x " << c.image.height);
    const Image image = Paint(c.image, [](int x, int y) { return 10 * y + x; });
    EXPECT_EQ(Values(ExtractCentrePatch(image, c.patch, true)), c.values);
  }
}

TEST(SpectrumPatch, DifferencesAreStretchedOverTheirWindow) {
  const uint8_t first[] = {200, 110, 120, 150, 70};
  const uint8_t second[] = {19, 100, 100, 100, 100};
  const auto a = [&](int width) { return ImageView(first, {width, 1}); };
  const auto b = [&](int width) { return ImageView(second, {width, 1}); };
  EXPECT_EQ(Values(MakeDifferenceImage(a(4), b(4), {}, DifferenceForm::kLitPixels)),
            (std::vector{0, 0, 64, 255}));
  EXPECT_EQ(Values(MakeDifferenceImage(a(2), b(2), {}, DifferenceForm::kAllPixels)), (std::vector{0, 0}));
  // These values follow (d + 20) · 255 / 64: a difference of 10 gives 119.5, rounded to 120, and
  // 20 gives 159. 50 lies above the window and is clamped to 255, and -30 below it to 0.
  EXPECT_EQ(Values(MakeShiftedDifferenceImage(a(5), b(5))), (std::vector{0, 120, 159, 255, 0}));
}

}  // namespace
}  // namespace kel::test
