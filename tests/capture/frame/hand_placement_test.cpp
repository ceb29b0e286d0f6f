/*
 * Draws boxes into a blank 160 × 120 mask and compares the verdict of the placement check with a
 * table, once with guidance and once without. A bad placement is a verdict inside a normal result,
 * not an error, so the tests dereference the result directly. The last test hands contact lengths
 * straight to the edge classifier.
 */
#include "capture/frame/hand_placement.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/images.h"

namespace kel {
namespace {

using enum FrameVerdict;

TEST(HandPlacement, VerdictsOfSimpleMasks) {
  // Each strip is one pixel deep and as long as its edge. The table shows that 119 of the 120
  // pixels on the left are still accepted.
  constexpr Box kLeft{0, 0, 1, 120};
  constexpr Box kRight{159, 0, 1, 120};
  constexpr Box kTop{0, 0, 160, 1};
  constexpr Box kBottom{0, 119, 160, 1};
  constexpr Box kHand{50, 30, 60, 60};
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    FrameVerdict guided;
    FrameVerdict unguided;
  };
  // Sides and area both count: 43 × 43 passes with 1849 pixels, 42 × 80 fails on its width, and
  // the two thin boxes span 60 × 60 but cover only 1100. With guidance, a palm may reach down to
  // 35 + 60 = 95 but not to 96.
  const Case cases[] = {
      {"blank", {}, kHandTooSmall, kHandTooSmall},
      {"just large enough", {{50, 30, 43, 43}}, kAccepted, kAccepted},
      {"too narrow", {{50, 30, 42, 80}}, kHandTooSmall, kHandTooSmall},
      {"too flat", {{50, 30, 80, 42}}, kHandTooSmall, kHandTooSmall},
      {"too thin", {{50, 30, 60, 10}, {50, 30, 10, 60}}, kHandTooSmall, kHandTooSmall},
      {"just high enough", {{50, 35, 60, 60}}, kAccepted, kAccepted},
      {"too low", {{50, 36, 60, 60}}, kOffBottom, kAccepted},
      {"most of an edge", {kHand, {0, 1, 1, 119}}, kAccepted, kAccepted},
      {"left", {kHand, kLeft}, kOffLeft, kAccepted},
      {"right", {kHand, kRight}, kOffRight, kAccepted},
      {"top", {kHand, kTop}, kOffTop, kAccepted},
      {"bottom", {kHand, kBottom}, kOffBottom, kAccepted},
      {"a corner", {kHand, kTop, kRight}, kOffRight, kAccepted},
      {"both sides", {kHand, kLeft, kRight}, kOffSeveralEdges, kAccepted},
      {"three edges", {kHand, kLeft, kTop, kBottom}, kOffSeveralEdges, kAccepted},
  };
  for (const Case& c : cases) {
    Image mask(Size{160, 120});
    for (const Box& box : c.boxes) mask = test::WithBox(mask, box);
    ErrorRecord error;
    EXPECT_EQ(CheckHandPlacement(mask, 4, MaskedPart::kPalm, false, {}, error)->verdict, c.guided) << c.name;
    EXPECT_EQ(CheckHandPlacement(mask, 4, MaskedPart::kPalm, true, {}, error)->verdict, c.unguided) << c.name;
  }
}

TEST(HandPlacement, OnlyAPalmCanLieTooLow) {
  // The box ends at 50 + 61 = 111, well below the 95 allowed to a palm.
  constexpr Box kLow{50, 50, 60, 61};
  const Image mask = test::WithBox(Image(Size{160, 120}), kLow);
  CaptureParams params;
  ErrorRecord error;
  const HandPlacement hand = *CheckHandPlacement(mask, 4, MaskedPart::kWholeHand, false, params, error);
  EXPECT_EQ(hand.verdict, kAccepted);
  EXPECT_EQ(hand.box, kLow);
  params.checkLowPosition = false;
  EXPECT_EQ(CheckHandPlacement(mask, 4, MaskedPart::kPalm, false, params, error)->verdict, kAccepted);
}

TEST(HandPlacement, TheWiderOfTwoContactsDecides) {
  // The contacts are weighed in proportion: 23 / 20 = 1.15 beats 11 / 10 = 1.1 but loses to 12 /
  // 10 = 1.2.
  EXPECT_EQ(ClassifyEdgeContacts(10, 20, {11, 0, 0, 23}), kOffBottom);
  EXPECT_EQ(ClassifyEdgeContacts(10, 20, {12, 0, 0, 23}), kOffLeft);
}

}  // namespace
}  // namespace kel
