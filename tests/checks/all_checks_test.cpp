/*
 * Runs all the image checks together, first on extreme inputs and then on a rendered hand. The
 * extreme inputs must give finite figures, release their memory and run exactly as many checks as
 * the image size allows, whatever the content. The rendered hand must pass with the default
 * limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "checks/check_log.h"
#include "checks/mask_region_score.h"
#include "support/memory_watch.h"
#include "support/painting.h"
#include "support/random.h"
#include "support/rendered.h"

namespace kel::test {
namespace {

/// Runs every check, expecting no figure to be NaN, and returns how many of them could run.
int RunEveryCheck(ImageView a, ImageView b) {
  int ran = 0;
  // A check that cannot run returns nothing and is not counted. The figures are searched as text,
  // since a NaN would be printed into the trace.
  const auto traced = [&](const auto& result) {
    if (!result) return;
    ++ran;
    EXPECT_EQ(std::string(result->trace.Text()).find("nan"), std::string::npos) << result->trace.Text();
  };
  // The parameters here are at or beyond the edge of their useful range, so that the checks meet
  // divisors and counts of zero.
  traced(CheckRingLabels(a, {.maxValidLabels = 0, .minLabelArea = -1}));
  traced(CheckCentreScore(a, b, {128, 96}, {}));
  traced(CheckMomentRatio(a, {}));
  traced(CheckSpectrum({.first = a, .second = b, .handMask = b, .quarterTurned = true}, {SpectralMode::kPair},
                       {}));
  traced(CheckSpectrum({.first = a, .singleImage = true}, {SpectralMode::kSingleOrPair}, {}));

  RatioCheckParams params{.greyFloor = 0};
  RatioCheckResults results;
  const RatioCheckInput input{.corrected = {a, b}, .mask = a, .checkLevel = CheckLevel::kEveryCheck};
  // This check writes its trace into results, so a pointer stands in for the optional that the
  // lambda expects.
  if (CheckIntensityRatio(input, params, results)) traced(&results);

  ErrorRecord error;
  const auto measured = [&](double value) {
    ++ran;
    EXPECT_TRUE(std::isfinite(value));
  };
  if (const auto result = CheckCentreDiffRatio(a, 50)) measured(result->ratio);
  if (const auto score = CalcMaskRegionScore(b, a, {}, error)) measured(*score);
  return ran;
}

TEST(AllChecks, SurviveUniformSaturatedNoisyTinyAndMissingImages) {
  const struct {
    Size size;
    // The count depends on the size alone: none for an empty image, all eight from 241 × 243.
    int checksThatRun;
  } cases[] = {{{0, 0}, 0}, {{1, 1}, 5}, {{1, 300}, 5}, {{38, 38}, 6}, {{129, 97}, 7}, {{241, 243}, 8}};
  Random random(3);
  const MemoryWatch memory;
  for (const auto& c : cases) {
    // Black, mid-grey, white and noise, and every pairing of them, including an image with itself.
    const Image images[] = {Image(c.size), Image(c.size, 100), Image(c.size, 255),
                            Paint(c.size, [&](int, int) { return random.Byte(); })};
    for (const Image& a : images) {
      for (const Image& b : images) EXPECT_EQ(RunEveryCheck(a, b), c.checksThatRun) << c.size.width;
    }
  }
  // The images live inside the loop, so by now they are gone and anything still held would come
  // from the checks.
  EXPECT_TRUE(memory.Balanced());
}

TEST(AllChecks, PassARenderedHand) {
  const palm::Palm hand(1);
  const palm::Image first = palm::Render(hand);
  // The same hand, darker by a fifth and with other noise, stands for a second picture of a pair.
  const palm::Image second = palm::Render(hand, {.lighting = {.gain = 0.8}, .noiseSeed = 1});
  const ImagePair pair{ViewOf(first), ViewOf(second)};
  const palm::Image mask = palm::RenderSilhouette(hand);

  RatioCheckParams params;
  RatioCheckResults results;
  const RatioCheckInput input{
      .raw = pair, .corrected = pair, .mask = ViewOf(mask), .checkLevel = CheckLevel::kEveryCheck};
  EXPECT_EQ(CheckIntensityRatio(input, params, results), CheckVerdict::kPass);
  EXPECT_EQ(CheckRingLabels(pair.first, {})->verdict, CheckVerdict::kPass);
  EXPECT_EQ(CheckMomentRatio(pair.first, {})->verdict, CheckVerdict::kPass);
  EXPECT_EQ(CheckCentreScore(pair.first, pair.second, {128, 96}, {})->verdict, CheckVerdict::kPass);
}

}  // namespace
}  // namespace kel::test
