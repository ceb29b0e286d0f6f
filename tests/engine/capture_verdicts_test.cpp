/*
 * Runs a table of frame sequences through the engine and checks the verdict on every frame. Each
 * row has an engine of its own with the stability threshold left alone, so a hand has to be seen
 * held still before it is accepted. The frames come from one rendered palm, changed by pose, by
 * noise or by boxes painted over it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/match_engine.h"
#include "support/rendered.h"

namespace kel {
namespace {

using test::ViewOf;
using enum CaptureVerdict;

// The strips end flush with a 640 by 480 image: 624 + 16 is 640 and 464 + 16 is 480. The two bars
// cross the middle, where they join a strip to the hand.
constexpr Box kLeftEdge{0, 0, 16, 480};
constexpr Box kRightEdge{624, 0, 16, 480};
constexpr Box kTopEdge{0, 0, 640, 16};
constexpr Box kBottomEdge{0, 464, 640, 16};
constexpr Box kBarAcross{0, 230, 640, 20};
constexpr Box kBarDown{310, 0, 20, 480};

// Adds skin-coloured boxes. Guidance needs a whole edge of the image to be covered, and joined to the hand.
palm::Image WithBoxes(palm::Image image, const std::vector<Box>& boxes, uint8_t grey = 110) {
  for (const Box& box : boxes) {
    for (int y = box.y; y < box.y + box.height; ++y) {
      // Taking the maximum only ever brightens, so a box does not paint over brighter parts of the
      // hand.
      for (int x = box.x; x < box.x + box.width; ++x) image.At(x, y) = std::max(image.At(x, y), grey);
    }
  }
  return image;
}

TEST(CaptureVerdicts, EachSequenceOfFramesGetsItsVerdicts) {
  const palm::Palm hand(1);
  const auto at = [&](const palm::Pose& pose, uint64_t noiseSeed = 0) {
    return palm::Render(hand, {.pose = pose, .noiseSeed = noiseSeed});
  };
  const palm::Image blank(640, 480);
  const palm::Image held = at({});
  // The same pose with other noise: a second frame that differs in its pixels but not in its
  // position.
  const palm::Image heldStill = at({}, 1);
  const palm::Image moved = at({.x = 15});
  const palm::Image distant = at({.distance = 200});
  const palm::Image featureless = WithBoxes(blank, {{200, 100, 240, 280}});
  // Room light that swamps all but a patch of the hand, so that only the lit image alone can serve.
  palm::Image glare = at({}, 2);
  // Clears 80 by 80 pixels, from column 280 and row 200, in the picture that serves as ambient
  // light.
  for (int y = 200; y < 280; ++y) std::fill_n(&glare.At(280, y), 80, 0);

  struct Frame {
    palm::Image lit;
    CaptureVerdict verdict;
    // An empty ambient image counts as none, so most rows leave it out.
    palm::Image ambient = {};
  };
  // Verdicts depend on the frame before. In "moved" the first shifted frame needs another one, and
  // the second, which agrees with it, is accepted. In "taken away" the blank frame discards what
  // was seen, so the returning hand starts over.
  const struct {
    const char* name;
    std::vector<Frame> frames;
    bool ambientNormalisation = true;
    SegmentCountLimits limits = {};
  } cases[] = {
      {"blank", {{blank, kHandTooSmall}}},
      {"steady", {{held, kNeedAnotherFrame}, {heldStill, kAccepted}, {held, kAccepted}}},
      {"moved", {{held, kNeedAnotherFrame}, {moved, kNeedAnotherFrame}, {moved, kAccepted}}},
      {"taken away", {{held, kNeedAnotherFrame}, {blank, kHandTooSmall}, {held, kNeedAnotherFrame}}},
      {"left", {{WithBoxes(held, {kLeftEdge, kBarAcross}), kOffLeft}}},
      {"right", {{WithBoxes(held, {kRightEdge, kBarAcross}), kOffRight}}},
      {"top", {{WithBoxes(held, {kTopEdge, kBarDown}), kOffTop}}},
      {"bottom", {{WithBoxes(held, {kBottomEdge, kBarDown}), kOffBottom}}},
      {"too low", {{at({.y = 25}), kOffBottom}}},
      {"too far", {{distant, kHandTooSmall}}},
      {"both sides", {{WithBoxes(held, {kLeftEdge, kRightEdge, kBarAcross}), kOffSeveralEdges}}},
      {"lopsided light", {{WithBoxes(held, {{0, 0, 320, 480}}, 220), kLopsidedLight}}},
      {"no texture", {{featureless, kNoPalm}}},
      {"too few lines", {{held, kNeedAnotherFrame}, {heldStill, kTooFewLines}}, true, {.minimum = 200}},
      {"ambient", {{held, kNeedAnotherFrame, blank}, {heldStill, kAccepted, blank}}},
      {"ambient retry", {{held, kNeedAnotherFrame, glare}, {heldStill, kAccepted, glare}}, false},
      {"ambient retry in vain", {{distant, kHandTooSmall, blank}}, false},
  };
  for (const auto& [name, frames, ambientNormalisation, limits] : cases) {
    MatchEngine engine(0);
    ASSERT_TRUE(engine.SetAmbientNormalisation(ambientNormalisation));
    engine.SetSegmentCountLimits(limits, limits);
    for (size_t i = 0; i < frames.size(); ++i) {
      const auto outcome =
          engine.ProcessCapture({.image = ViewOf(frames[i].lit), .ambient = ViewOf(frames[i].ambient)});
      ASSERT_TRUE(outcome) << name << ", frame " << i;
      // Compared as integers so that a failure prints readable numbers.
      EXPECT_EQ(static_cast<int>(outcome->verdict), static_cast<int>(frames[i].verdict))
          << name << ", frame " << i;
    }
  }
}

}  // namespace
}  // namespace kel
