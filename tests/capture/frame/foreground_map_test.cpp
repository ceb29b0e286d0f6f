#include "capture/frame/foreground_map.h"

#include <gtest/gtest.h>

#include "support/images.h"
#include "support/random.h"

namespace kel {
namespace {

constexpr Size kReduced{160, 120};

TEST(ForegroundMap, WithoutAHistoryIsAThreshold) {
  ErrorRecord error;
  const Image image = test::WithBox(Image(kReduced, 59), {3, 4, 5, 6}, 60);
  EXPECT_EQ(BuildForegroundMap(image, 1, {}, {}, error), test::WithBox(Image(kReduced), {3, 4, 5, 6}));
}

TEST(ForegroundMap, ABrightStaticSceneIsNoHandAtAnyExposure) {
  const CaptureParams params;
  const auto scene = [&](int level) {
    test::Random random(5);
    Image image(kReduced);
    for (uint8_t& grey : image.Pixels()) {
      grey = Round<uint8_t>(random.Real(100, 120) * params.exposureModel.Brightness(level));
    }
    return image;
  };
  ErrorRecord error;
  FrameHistory history;
  // The first frame shows something else, and must drop out of the ring.
  ASSERT_TRUE(AddToHistory(Image(kReduced, 200), 80, params, history, error));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(AddToHistory(scene(80), 80, params, history, error));

  // The hand covers whole blocks, halves of blocks, and rows below the last block.
  constexpr Box kHand{40, 48, 64, 72};
  constexpr Box kTouchedBlocks{32, 48, 80, 72};
  for (const int level : {80, 70, 100}) {
    const auto hand = Round<uint8_t>(200 * params.exposureModel.Brightness(level));
    const Image map =
        BuildForegroundMap(test::WithBox(scene(level), kHand, hand), level, history, params, error).value();
    EXPECT_EQ(map, test::WithBox(map, kHand)) << "hand pixels missed at level " << level;

    // In a block that has partly changed, a background grey that has not become rarer stays as a speck. At
    // another level, rounding alone changes some blocks.
    const Image specks = test::WithBox(map, level == 80 ? kTouchedBlocks : kHand, 0);
    const auto scenery = static_cast<int>(kReduced.Area()) - kHand.width * kHand.height;
    EXPECT_LE(std::ranges::count(specks.Pixels(), kMaskSet), level == 80 ? 0 : scenery / 20) << level;
  }
}

TEST(ForegroundMap, ALevelWithoutLightLeavesTheHistoryAlone) {
  ErrorRecord error;
  FrameHistory history;
  ASSERT_TRUE(AddToHistory(Image(kReduced, 100), 3, {}, history, error));
  EXPECT_FALSE(AddToHistory(Image(kReduced, 7), 2, {}, history, error));
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
  EXPECT_EQ(history.count, 1);
  EXPECT_EQ(history.lastFrame(0, 0), 100);
  EXPECT_FALSE(BuildForegroundMap(Image(kReduced), 1, history, {}, error));
}

TEST(BlockHistograms, ShiftAsFarAsExposureAndPeakAllow) {
  struct Case {
    int historyBin, currentBin, exposureDifference;
    BlockChange change;
    int shift;
  };
  using enum BlockChange;
  // A peak out of reach is lost by a shift the other way, which halves the distance.
  for (const Case c : {Case{20, 20, 0, kNone, 0}, Case{20, 21, 1, kComplete, 0}, Case{20, 21, 2, kNone, 1},
                       Case{24, 20, -8, kNone, -4}, Case{20, 25, 50, kPartial, -4}, Case{9, 10, 8, kNone, 1},
                       Case{9, 11, 8, kPartial, -1}}) {
    BlockHistogram history{};
    BlockHistogram current{};
    history[c.historyBin] = 2 * 256;
    current[c.currentBin] = 256;
    const BlockComparison result =
        CompareBlockHistograms(31, history, current, 2, 0.03, c.exposureDifference);
    EXPECT_EQ(result.change, c.change) << c.historyBin << " to " << c.currentBin;
    EXPECT_EQ(result.shift, c.shift) << c.historyBin << " to " << c.currentBin;
  }
}

}  // namespace
}  // namespace kel
