/*
 * Tests the stages that turn a reduced hand image into landmarks: segmentation, gaps between
 * fingers, outline, palm edges, finger valleys and landmark candidates. Most images are hands
 * drawn from boxes, so the expected rows and columns follow from the box coordinates. Stages runs
 * the whole chain in order, each stage taking the results of those before it. Other tests call one
 * stage alone, such as the narrow structure filter, the line geometry or the inclination check,
 * with inputs made for it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numeric.h"
#include "geometry/pose/silhouette/finger_valleys.h"
#include "geometry/pose/silhouette/inclination.h"
#include "geometry/pose/silhouette/landmark_candidates.h"
#include "geometry/pose/silhouette/narrow_structures.h"
#include "geometry/pose/silhouette/outline_bend.h"
#include "support/images.h"
#include "support/posed_hand.h"

namespace kel {
namespace {

using test::FillBox;

constexpr uint8_t kSkin = 120;
constexpr double kDepth = 55;
// The middle one is the centre of the palm, (50 + 120) / 2 = 85, and the others lie 19 columns to
// either side.
constexpr std::array<int, 3> kValleyColumns{66, 85, 104};

/// A left hand of boxes, with its fingers in one block. The palm covers columns 50 to 120 and narrows by five
/// on each side from row 95; the thumb gap covers columns 44 to 49 down to row 65.
Image BoxHand(int thumbTop = 40) {
  Image image(kPoseImageSize);
  FillBox(image, {50, 0, 71, 95}, kSkin);
  FillBox(image, {55, 95, 61, 25}, kSkin);
  // The thumb fills columns 30 to 43 down to row 65, so a later top makes the gap beside it
  // shorter: 26 rows from 40, 12 rows from 54.
  FillBox(image, {30, thumbTop, 14, 66 - thumbTop}, kSkin);
  // This web joins thumb and palm. Its top edge at row 66 is the floor of the thumb gap.
  FillBox(image, {30, 66, 20, 10}, kSkin);
  return image;
}

// Column x becomes 159 - x in a pose image, which makes a right hand of a left one.
Image Mirrored(const Image& image) {
  return test::MakePlane(image.GetSize(), [&](int x, int y) { return image(image.Width() - 1 - x, y); });
}

/// The stages up to the landmarks, on a hand that must pass them all.
struct Stages {
  explicit Stages(Image reduced) : image(std::move(reduced)) {
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure
    // here is recorded and the stages go on.
    EXPECT_EQ(SegmentReducedHand(image, 0, silhouette), PoseVerdict::kAccepted);
    gaps = ClassifyGaps(silhouette, kDepth);
    // A refused gap stage leaves the later members at their defaults.
    if (gaps.verdict != PoseVerdict::kAccepted) return;
    outline = BuildOutlineProfiles(silhouette, gaps.main).value();
    lines = FitPalmEdgeLines(outline, gaps.upper).value();
    PoseBeamRays beams;
    // The beams carry just a depth, which is all that varies from their defaults here.
    for (PoseBeamRay& beam : beams) beam.spot.z = kDepth;
    valleys = FindFingerValleys({silhouette, gaps, outline, lines, beams});
    candidates = FindLandmarkCandidates(outline, gaps.main, valleys);
  }

  Image image;
  HandSilhouette silhouette;
  ClassifiedGaps gaps;
  HandOutline outline;
  PalmEdgeLines lines;
  FingerValleys valleys;
  LandmarkCandidates candidates;
};

TEST(Silhouette, TheNarrowStructureFilterIsAnOpening) {
  test::Random random(1);
  for (int round = 0; round < 30; ++round) {
    const Image image = test::RandomImage(random, test::RandomSize(random, 12));
    // The image is laid out twice in one signal, first by rows and then by columns, and each half
    // has one entry per pixel.
    std::vector<int> signal(image.Pixels().begin(), image.Pixels().end());
    for (int x = 0; x < image.Width(); ++x) {
      for (int y = 0; y < image.Height(); ++y) signal.push_back(image(x, y));
    }
    const int length = static_cast<int>(signal.size());
    // Values repeat beyond the two ends of the whole signal only. At the end of a row a window
    // runs on into the next row, and the last row runs into the first column.
    const auto at = [&](int i) { return signal[std::clamp(i, 0, length - 1)]; };
    const auto opened = [&](int i) {
      int best = 0;
      // Of the four windows of length 4 that contain i, the one with the highest minimum counts. A
      // bright run of three therefore vanishes and a run of four stays.
      for (int s = i - 3; s <= i; ++s)
        best = std::max(best, std::min({at(s), at(s + 1), at(s + 2), at(s + 3)}));
      return best;
    };
    const Image expected = test::MakePlane(image.GetSize(), [&](int x, int y) {
      return std::min(opened(y * image.Width() + x), opened(length / 2 + x * image.Height() + y));
    });
    EXPECT_EQ(FilterNarrowStructures(image, 4), expected);
  }
}

TEST(Silhouette, TheLargestRegionIsJoinedAcrossRowsButNotCorners) {
  // The regions have 10, 6 and 4 pixels and meet only at corners; joined there, they would form
  // one region and all would stay. The prongs at the top left connect through the rows below them.
  Image mask = test::DrawMask({"#.#.#..###",  //
                               "#.###..###",  //
                               "###..##...",  //
                               ".....##..."});
  ASSERT_TRUE(KeepLargestRunRegion(mask, kMaskSet));
  EXPECT_EQ(mask, test::DrawMask({"#.#.#.....", "#.###.....", "###.......", ".........."}));

  // Both regions have two pixels, and the upper one is kept.
  Image tie = test::DrawMask({"...##", "##..."});
  ASSERT_TRUE(KeepLargestRunRegion(tie, kMaskSet));
  EXPECT_EQ(tie, test::DrawMask({"...##", "....."}));
}

TEST(Silhouette, TheThresholdThatOpensAGapIsChosen) {
  Image image = BoxHand();
  // The gap is filled with 13 instead of 0, so a threshold below that takes it for skin and sees
  // closed fingers.
  FillBox(image, {80, 0, 8, 30}, 13);
  const Stages stages(image);
  ASSERT_EQ(stages.gaps.upper.size(), 1U);
  EXPECT_EQ(stages.gaps.upper[0].LastRow(), 28);  // The core reaches one row into the background.
}

TEST(Silhouette, WhereTwoGapsMeetTheWiderOneGoesOn) {
  Image image(kPoseImageSize);
  FillBox(image, {40, 0, 80, 120}, kSkin);
  FillBox(image, {60, 10, 6, 30}, 0);
  FillBox(image, {76, 10, 10, 30}, 0);
  // Below row 40 this opening joins the gap of 6 columns to that of 10. The narrow one must end
  // near the junction and the wide one goes on to row 58.
  FillBox(image, {60, 40, 26, 20}, 0);
  HandSilhouette silhouette;
  ASSERT_EQ(SegmentReducedHand(image, 0, silhouette), PoseVerdict::kAccepted);
  ASSERT_EQ(silhouette.gaps.size(), 2U);
  EXPECT_LT(silhouette.gaps[0].LastRow(), 43);
  EXPECT_EQ(silhouette.gaps[1].LastRow(), 58);
}

TEST(Silhouette, TheSideStripsMoveInWithTheBorder) {
  struct Case {
    Box hand;
    int border;
    PoseVerdict verdict;
  };
  // Touching the edge is allowed for 30 rows but not for all 120. Columns 10 to 149 clear both
  // edges until a border of 10 moves the strips onto them, while a negative border does no harm. A
  // single column is too thin to be a hand.
  for (const auto& [hand, border, verdict] : {
           Case{{0, 0, 60, 120}, 0, PoseVerdict::kOffLeft},
           Case{{0, 50, 60, 30}, 0, PoseVerdict::kAccepted},
           Case{{100, 0, 60, 120}, 0, PoseVerdict::kOffRight},
           Case{{10, 0, 140, 120}, 0, PoseVerdict::kAccepted},
           Case{{10, 0, 140, 120}, 10, PoseVerdict::kOffBothSides},
           Case{{10, 0, 140, 120}, -10, PoseVerdict::kAccepted},
           Case{{0, 0, 160, 120}, 80, PoseVerdict::kAccepted},
           Case{{80, 0, 1, 120}, 0, PoseVerdict::kNoHand},
       }) {
    Image image(kPoseImageSize);
    FillBox(image, hand, kSkin);
    HandSilhouette silhouette;
    EXPECT_EQ(SegmentReducedHand(image, border, silhouette), verdict) << hand.x << " " << border;
  }
}

TEST(Silhouette, ADarkLineBelowAShortThumbGapIsACrease) {
  struct Case {
    int thumbTop;
    int creaseRows;
    HandClass handClass;
  };
  // With a thumb gap of 12 rows, a line of 6 rows is ignored, 14 rows make a crease and 24 a long
  // one. Beside the deeper gap, from row 40, the same 24 rows change nothing.
  for (const auto& [thumbTop, creaseRows, handClass] : {
           Case{54, 0, HandClass::kOrdinary},
           Case{54, 6, HandClass::kOrdinary},
           Case{54, 14, HandClass::kCrease},
           Case{54, 24, HandClass::kLongCrease},
           Case{40, 24, HandClass::kOrdinary},
       }) {
    Image image = BoxHand(thumbTop);
    // Skin on both sides of the dark line makes it a line within the hand; without this, its left
    // side would be open below row 75.
    FillBox(image, {30, 66, 30, 54}, kSkin);
    FillBox(image, {48, 66, 2, creaseRows}, 40);
    const Stages stages(image);
    EXPECT_EQ(stages.gaps.handClass, handClass) << creaseRows;
    // An ordinary gap ends one row above its floor at 65, whereas a crease extends the gap to its
    // own last row, 79 for 14 rows.
    EXPECT_EQ(stages.gaps.main.LastRow(), handClass == HandClass::kOrdinary ? 64 : 65 + creaseRows);
  }
}

TEST(Silhouette, ACreaseMakesTheShallowerOfTwoGapsTheThumbs) {
  Image image = BoxHand(54);
  FillBox(image, {30, 66, 30, 54}, kSkin);
  // This gap goes down to row 71, deeper than the real thumb gap at 65. It is taken for the
  // thumb's, and the hand for a right one.
  FillBox(image, {100, 0, 8, 72}, 0);
  EXPECT_EQ(Stages(image).outline.side, 1);
  // The crease under the left gap settles the matter, although that gap is the shallower.
  FillBox(image, {48, 66, 2, 14}, 40);
  EXPECT_EQ(Stages(image).outline.side, 0);
}

TEST(Silhouette, OpenFingersGiveLandmarksOnBothSides) {
  Image left = BoxHand();
  // The middle gap is in reach of all three slots, and a slot measures only its deepest gap.
  constexpr std::array<int, 3> kRows{35, 33, 35};
  for (int slot = 0; slot < 3; ++slot) FillBox(left, {kValleyColumns[slot] - 5, 0, 11, kRows[slot]}, 0);
  for (const int side : {0, 1}) {
    const Stages stages(side == 0 ? left : Mirrored(left));
    // Expected columns are mirrored together with the hand; rows stay as they are.
    const auto column = [&](double x) { return side == 0 ? x : 159 - x; };
    EXPECT_EQ(stages.outline.side, side);
    EXPECT_LT(stages.lines.axis.DistanceTo({column(85), 50}), 1);
    for (int slot = 0; slot < 3; ++slot) {
      const ValleyCorners corners = stages.valleys.corners[slot].value();
      // Slots follow the hand and are mirrored with it, but corner 0 is the left one in the image
      // on either side.
      EXPECT_LT(Length(corners[0] - Vec2{column(kValleyColumns[slot]) - 5, kRows[slot] - 1.0}), 1.5);
      EXPECT_LT(Length(corners[1] - Vec2{column(kValleyColumns[slot]) + 5, kRows[slot] - 1.0}), 1.5);
      // A gap of 11 columns comes to about 0.229, and the tolerance of 0.03 allows an error of
      // some 1.4 columns.
      EXPECT_NEAR(stages.valleys.summary.widths[slot], 1.5 * 11 / 72, 0.03);
      EXPECT_EQ(stages.valleys.summary.flags[slot], 0);
    }
    const auto& candidates = stages.candidates;
    // Halfway across the gap of columns 44 to 49, on its last row.
    EXPECT_LT(Length(candidates[kThumbGap].at(0) - Vec2{column(46.5), 65}), 1.5);
    EXPECT_NEAR(candidates[kWristFar].at(0).y, 95, 3);
    for (int landmark = 0; landmark < kLandmarkCount; ++landmark) {
      EXPECT_EQ(candidates[landmark].empty(), landmark == kThumbOuter || landmark == kThumbInner);
    }
    // Rows grow downwards, so the far edge is met in this order from the fingers to the wrist.
    EXPECT_LT(candidates[kLittleBase].at(0).y, candidates[kFarEdgeUpper].at(0).y);
    EXPECT_LT(candidates[kFarEdgeUpper].at(0).y, candidates[kFarEdgeLower].at(0).y);
  }
}

TEST(Silhouette, ClosedFingersAreFoundByTheirSeams) {
  Image image = BoxHand();
  // A solid block of fingers offers nothing to find, so the corners below come from the seams
  // alone.
  EXPECT_FALSE(Stages(image).valleys.corners[0]);
  EXPECT_TRUE(Stages(image).candidates[kIndexBase].empty());

  // A seam is three columns wide, dark but not black, and ends at row 29; the corner is expected
  // at its middle column on that row.
  FillBox(image, {kValleyColumns[0] - 1, 0, 3, 30}, 25);
  FillBox(image, {kValleyColumns[2] - 1, 0, 3, 34}, 25);
  const Stages stages(image);
  EXPECT_EQ(stages.valleys.corners[0].value()[0], PixelPoint(kValleyColumns[0], 29));
  EXPECT_FALSE(stages.valleys.corners[1]);
  EXPECT_EQ(stages.valleys.corners[2].value()[1], PixelPoint(kValleyColumns[2], 33));
  // The flag tells a valley found by its seam, 1, from an open one. The middle slot has no seam
  // and keeps 0.
  EXPECT_EQ(stages.valleys.summary.flags, (std::array{1, 0, 1}));
  EXPECT_TRUE(stages.valleys.summary.narrowGaps);
  EXPECT_FALSE(stages.candidates[kIndexBase].empty()) << "the middle valley is estimated";
}

TEST(Silhouette, OnlyAConcaveBendIsAWrist) {
  for (const bool facesLeft : {true, false}) {
    // Down to row 40 straight, then inwards to row 80, then straight again.
    OutlineProfile edge{.facesLeft = facesLeft};
    // The outline bends twice, at row 40 outwards and at row 80 inwards. For an edge that faces
    // left, inwards means growing columns, hence the sign.
    for (int y = 0; y < 120; ++y) edge.columns[y] = 80 + (facesLeft ? 1 : -1) * std::clamp(y - 40, 0, 40);
    EXPECT_NEAR(FindStrongestBend(edge, 0).value(), 80, 1);
    // Starting from row 90, only the straight part is left.
    EXPECT_FALSE(FindStrongestBend(edge, 90));
  }
}

TEST(Silhouette, BisectorsOfNearlyParallelLinesStayBetweenThem) {
  const auto column = [](double x) {
    return FitStraightLine(std::array<Vec2, 2>{{{x, 0}, {x, 50}}}).value();
  };
  const StraightLine left = column(0);
  StraightLine right = column(90);
  // So small a slope puts the intersection of the two lines some 3e17 rows away, where a bisector
  // drawn through that point would lose all precision.
  right.b = 3e-16;
  const StraightLine third = BisectLines(left, right, 1.0 / 3).value();
  // A third of the way from column 0 to column 90.
  EXPECT_EQ(third.ColumnAt(60), 30);
  EXPECT_NEAR(third.direction.y, -1, 1e-12);

  const StraightLine diagonal = FitStraightLine(std::array<Vec2, 2>{{{5, 5}, {9, 9}}}).value();
  // Lines point upwards here: the column at -90° and the diagonal at -135°, with the mean at
  // -112.5°.
  EXPECT_NEAR(ToDegrees(BisectLines(left, diagonal, 0.5).value().angle), -112.5, 1e-9);
  EXPECT_LT(Length(FootOn(diagonal, {10, 0}).value() - Vec2{5, 5}), 1e-9);
  // These are two points in the same place, (0, 0), which give no direction.
  EXPECT_FALSE(FitStraightLine(std::array<Vec2, 2>{}));
}

// The bar is 50 pixels wide and centred on (80, 50). A positive angle moves its lower end to the
// right and its upper end to the left.
Image LeaningBar(double degrees) {
  const double angle = ToRadians(degrees);
  return test::MakeMask(kPoseImageSize, [&](int x, int y) {
    return std::abs((x - 80) * std::cos(angle) - (y - 50) * std::sin(angle)) < 25;
  });
}

TEST(Silhouette, TheAngleIsThatOfTheBorders) {
  for (const double degrees : {-25.0, -8.0, 0.0, 15.0}) {
    EXPECT_NEAR(ToDegrees(MeasureSilhouetteAngle(LeaningBar(degrees))), degrees, 1.5);
  }
  // With no landmarks at all, the angle alone is enough to refuse the hand.
  for (const double degrees : {-70.0, 90.0}) {
    EXPECT_EQ(CheckHandInclination(LeaningBar(degrees), {}, HandClass::kOrdinary), PoseVerdict::kInclined);
  }
}

TEST(Silhouette, ValleysMustBeLevelAndAboveTheThumbGap) {
  struct Case {
    int gapRow;
    std::array<int, 3> valleyRows;  // 0: missing.
    HandClass handClass;
    PoseVerdict verdict;
  };
  // Against a thumb gap at row 65, a valley at 59 passes and one at 60 does not. The middle valley
  // may lie 12 rows below its neighbours but not 14, while the third is accepted 29 rows lower.
  // With a long crease, the verdict no longer says that the gap is high.
  for (const auto& [gapRow, rows, handClass, verdict] : {
           Case{65, {0, 0, 0}, HandClass::kOrdinary, PoseVerdict::kAccepted},
           Case{65, {30, 30, 59}, HandClass::kOrdinary, PoseVerdict::kAccepted},
           Case{65, {30, 30, 60}, HandClass::kOrdinary, PoseVerdict::kInclined},
           Case{65, {30, 42, 30}, HandClass::kOrdinary, PoseVerdict::kAccepted},
           Case{65, {30, 44, 30}, HandClass::kOrdinary, PoseVerdict::kInclined},
           Case{50, {50, 0, 0}, HandClass::kOrdinary, PoseVerdict::kInclinedAndHigh},
           Case{50, {50, 0, 0}, HandClass::kLongCrease, PoseVerdict::kInclined},
       }) {
    LandmarkCandidates candidates;
    candidates[kThumbGap] = {PixelPoint(50, gapRow)};
    for (int corner = 0; corner < 6; ++corner) {
      // Both corners of a valley get the same row, and a row of 0 leaves their lists empty, which
      // means missing.
      if (rows[corner / 2] != 0) candidates[kFirstValleyCorner + corner] = {PixelPoint(70, rows[corner / 2])};
    }
    EXPECT_EQ(CheckHandInclination(LeaningBar(0), candidates, handClass), verdict)
        << rows[1] << " " << rows[2];
  }
}

// Turned upright with a hand that leans by 20°, a valley near the top right corner leaves the image above row
// 0. It then counts as missing rather than as a valley far above the others.
TEST(Silhouette, AValleyTurnedOutOfTheImageIsMissing) {
  LandmarkCandidates candidates;
  candidates[kThumbGap] = {PixelPoint(50, 90)};
  candidates[kFirstValleyCorner] = candidates[kFirstValleyCorner + 1] = {PixelPoint(70, 40)};
  EXPECT_EQ(CheckHandInclination(LeaningBar(-20), candidates, HandClass::kOrdinary), PoseVerdict::kAccepted);
  candidates[kFirstValleyCorner + 2] = candidates[kFirstValleyCorner + 3] = {PixelPoint(150, 30)};
  EXPECT_EQ(CheckHandInclination(LeaningBar(-20), candidates, HandClass::kOrdinary), PoseVerdict::kAccepted);
  // The counterpart: in the same slot, a valley that stays within the image does count and gets
  // the hand refused.
  candidates[kFirstValleyCorner + 2] = candidates[kFirstValleyCorner + 3] = {PixelPoint(70, 80)};
  EXPECT_EQ(CheckHandInclination(LeaningBar(-20), candidates, HandClass::kOrdinary), PoseVerdict::kInclined);
}

}  // namespace
}  // namespace kel
