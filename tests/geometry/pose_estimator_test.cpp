/*
 * Runs the whole pose estimate on rendered hands, on painted frames and on random silhouettes.
 * Frames come from Capture or RandomSilhouette, beam depths from TrueDistances or a random draw,
 * and EstimateOf passes both on and returns the verdict with the pose record. TrueCentre,
 * EstimatedCentre and OwnRoll bring the rendered hand and the model to common terms, since their
 * raw positions and rolls cannot be compared. The record starts at zero, so fields that were never
 * written can be recognised.
 */
#include "geometry/pose/pose_estimator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/numeric.h"
#include "geometry/grid_images.h"
#include "geometry/pose/hand_model.h"
#include "geometry/pose/posture_check.h"
#include "support/images.h"
#include "support/posed_hand.h"

namespace kel {
namespace {

using test::FillBox;

struct Estimate {
  // Empty when the estimate itself fails, as opposed to a verdict that refuses the hand.
  std::optional<PoseVerdict> verdict;
  HandPoseResult pose{};
};

Estimate EstimateOf(ImageView image, const std::optional<BeamDistances>& distances,
                    const PoseEstimateOptions& options = {}) {
  static const SensorGeometry kGeometry = test::GeometryOf();
  Estimate estimate;
  ErrorRecord error;
  estimate.verdict = EstimateHandPose(image, kGeometry, distances, options, estimate.pose, error);
  return estimate;
}

Image Capture(const palm::Palm& hand, const palm::Pose& pose) {
  // The rendered frame lasts only until the end of this statement, so its pixels have to move into
  // an Image.
  return Image(test::ViewOf(palm::Render(hand, palm::ShotAt(pose, 1, palm::kWideAngleCamera))));
}

Estimate EstimateOf(const palm::Palm& hand, const palm::Pose& pose, const PoseEstimateOptions& options = {}) {
  return EstimateOf(Capture(hand, pose), test::TrueDistances(hand, pose), options);
}

// A rendered hand and the model have different origins and are not equally upright. So a position is that of
// the mean of the landmarks which both have, and a roll that of the line from the wrist to the finger bases.

Vec3 TrueCentre(const palm::Landmarks& at, const palm::Pose& pose) {
  // Eight points of the palm's plane. Averaging them there and moving the mean into the camera's
  // frame gives the same as moving each one first.
  const palm::Point sum = at.thumbGap + at.fingerGaps[0] + at.fingerGaps[1] + at.fingerGaps[2] +
                          at.indexEdge + at.littleEdge + at.wristThumbSide + at.wristFarSide;
  const palm::Vector3 centre = palm::PalmPlane(pose).ToCamera(1.0 / 8 * sum);
  return {centre.x, centre.y, centre.z};
}

Vec3 EstimatedCentre(const HandPoseResult& pose) {
  const HandModel model = SetupHandModel(pose.side);
  Vec3 sum;
  for (const int landmark : {kThumbGap, kIndexBase, kLittleBase, kWristNear, kWristFar})
    sum = sum + model.points[landmark];
  // A finger gap has two corners in the model but is one point in the rendering, so each corner
  // counts half: 5 + 6 / 2 makes the same eight points as in TrueCentre.
  for (int corner = kFirstValleyCorner; corner <= kLastValleyCorner; ++corner)
    sum = sum + model.points[corner] / 2;
  // The pose scales and turns the model about its centre, so only the offset from the centre is
  // turned, and the centre is added again at the end.
  const Vec3 offset = pose.scale * (sum / 8 - model.Centre());
  const palm::PalmPlane turn(
      {.distance = 0, .roll = pose.angles[2], .tiltX = pose.angles[0], .tiltY = pose.angles[1]});
  // ToCamera turns the part of the offset that lies in the palm's plane, and the normal carries
  // the part that stands out of it. Distance 0 keeps the plane from adding a shift.
  const palm::Vector3 turned = turn.ToCamera({offset.x, offset.y}) + offset.z * turn.Normal();
  return model.Centre() +
         Vec3{pose.position[0] + turned.x, pose.position[1] + turned.y, pose.position[2] + turned.z};
}

double OwnRoll(const palm::Landmarks& at) {
  const palm::Point up = at.indexEdge + at.littleEdge - at.wristThumbSide - at.wristFarSide;
  // y grows downwards, so up.y is negative for an upright hand: (0, −10) gives 0 degrees and (10,
  // −10) gives 45.
  return ToDegrees(std::atan2(up.x, -up.y));
}

TEST(PoseEstimator, RecoversThePoseOfRenderedHands) {
  test::Random random(10);
  for (int round = 0; round < 16; ++round) {
    const int side = round % 2;
    // Side 0 of the record is the left hand and side 1 the right, so the rounds alternate between
    // them.
    const palm::Palm hand(round + 1, {.hand = side == 0 ? palm::Hand::kLeft : palm::Hand::kRight});
    const palm::Pose truth{random.Real(-10, 10), random.Real(-10, 10), random.Real(45, 65),
                           random.Real(-8, 8),   random.Real(-8, 8),   random.Real(-8, 8)};
    SCOPED_TRACE(round);
    const auto [verdict, pose] = EstimateOf(hand, truth);
    ASSERT_EQ(verdict, PoseVerdict::kAccepted);
    ASSERT_EQ(pose.side, side);
    // The record started at 0, so the −1 was written by the estimate.
    EXPECT_EQ(pose.handClass, -1);
    EXPECT_EQ(pose.measuredBeamCount, 4);

    const palm::Landmarks landmarks = hand.FindLandmarks();
    const Vec3 miss = EstimatedCentre(pose) - TrueCentre(landmarks, truth);
    EXPECT_NEAR(miss.x, 0, 4);
    EXPECT_NEAR(miss.y, 0, 4);
    EXPECT_NEAR(miss.z, 0, 4);
    EXPECT_NEAR(pose.angles[0], truth.tiltX, 4);
    EXPECT_NEAR(pose.angles[1], truth.tiltY, 4);
    EXPECT_NEAR(pose.angles[2], truth.roll + OwnRoll(landmarks), 4);
  }
}

TEST(PoseEstimator, EveryReductionFindsTheSameHand) {
  const palm::Palm hand(2);
  const HandPoseResult plain = EstimateOf(hand, {}).pose;
  Image framed = Capture(hand, {});
  FillBox(framed, {0, 200, 640, 12}, 200);  // A wire across the view.
  const auto distances = test::TrueDistances(hand, {});
  // Only the last estimate sees the wire; the others get the plain frame with one option changed.
  // All of them should land where the plain estimate did.
  for (const Estimate& estimate :
       {EstimateOf(hand, {}, {.minDarkCount = 4}), EstimateOf(hand, {}, {.borderWidth = 40}),
        EstimateOf(framed, distances, {.sensorKind = 7})}) {
    ASSERT_EQ(estimate.verdict, PoseVerdict::kAccepted);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(estimate.pose.position[axis], plain.position[axis], 1.5);
  }
}

TEST(PoseEstimator, RefusesWhatIsNoUsableHand) {
  const palm::Palm hand(1);
  const Image good = Capture(hand, {});
  const BeamDistances all = test::TrueDistances(hand, {});
  BeamDistances three = all;
  three[2] = {};
  const auto painted = [&](const Box& box, uint8_t grey) {
    Image image = good;
    FillBox(image, box, grey);
    return image;
  };
  // Without a thumb, and so high that the finger gaps are too shallow to pass for its gap.
  Image thumbless = Capture(hand, {.y = -12});
  // Blackens columns 0 to 204, where the thumb would be.
  FillBox(thumbless, {0, 0, 205, 480}, 0);
  Image turned = Capture(hand, {.distance = 70, .roll = 62});
  ClearSideMargins(turned, 20);

  struct Case {
    const char* name;
    Estimate estimate;
    PoseVerdict verdict;
  };
  // The whole list is built, and with it all the estimates are made, before the first comparison.
  for (const auto& [name, estimate, verdict] : {
           // Paint of grey 100 passes for part of a hand: over the gaps it hides them, and in rows
           // 200 to 399 it makes the hand run off the side that the box reaches. A border of 1 <<
           // 30 leaves nothing of the image, and twice that width no longer fits a 32-bit int.
           Case{"blank", EstimateOf(Image(good.GetSize()), all), PoseVerdict::kNoHand},
           Case{"no image", EstimateOf(Image(), all), PoseVerdict::kNoHand},
           Case{"odd size", EstimateOf(Image({650, 480}, 100), all), PoseVerdict::kNoHand},
           Case{"no gap", EstimateOf(painted({60, 0, 500, 480}, 100), all), PoseVerdict::kNoHand},
           Case{"nothing measured", EstimateOf(good, std::nullopt), PoseVerdict::kBeamNotMeasured},
           Case{"missing spot", EstimateOf(good, three), PoseVerdict::kBeamNotMeasured},
           Case{"left", EstimateOf(painted({0, 200, 320, 200}, 100), all), PoseVerdict::kOffLeft},
           Case{"right", EstimateOf(painted({320, 200, 320, 200}, 100), all), PoseVerdict::kOffRight},
           Case{"both", EstimateOf(painted({0, 200, 640, 200}, 100), all), PoseVerdict::kOffBothSides},
           Case{"wide border", EstimateOf(good, all, {.borderWidth = 220}), PoseVerdict::kOffBothSides},
           Case{"endless border", EstimateOf(good, all, {.borderWidth = 1 << 30}), PoseVerdict::kNoHand},
           Case{"no thumb gap", EstimateOf(thumbless, all), PoseVerdict::kNoThumbGap},
           Case{"turned", EstimateOf(turned, all), PoseVerdict::kInclined},
       }) {
    EXPECT_EQ(estimate.verdict, verdict) << name;
    // A refusal must leave the record as it was, with the scale still at zero.
    EXPECT_EQ(estimate.pose.scale, 0) << name;
  }

  HandPoseResult pose{};
  ErrorRecord error;
  // Without a geometry there is no verdict at all, not even a refusal.
  EXPECT_FALSE(EstimateHandPose(good, std::nullopt, all, {}, pose, error));
}

TEST(PoseEstimator, AHandBeyondAPostureLimitIsGuidedBack) {
  const palm::Palm hand(1);
  const BeamDistances level = test::TrueDistances(hand, {.distance = 62});
  struct Case {
    palm::Pose pose;
    PostureCode code;
  };
  for (const auto& [pose, code] : {
           Case{{}, PostureCode::kAcceptable},
           Case{{.x = -26, .distance = 62}, PostureCode::kTooFarLeft},
           Case{{.x = 22, .distance = 62}, PostureCode::kTooFarRight},
           Case{{.y = -19, .distance = 62}, PostureCode::kTooFarUp},
           Case{{.y = 25, .distance = 62}, PostureCode::kTooFarDown},
           Case{{.x = 8, .distance = 37}, PostureCode::kTooNear},
           Case{{.distance = 75}, PostureCode::kSlightlyTooDistant},
           Case{{.distance = 80}, PostureCode::kTooDistant},
           Case{{.tiltX = 17}, PostureCode::kAngleXAbove},
           Case{{.tiltX = -21}, PostureCode::kAngleXBelow},
           Case{{.tiltY = 22}, PostureCode::kAngleYAboveOnSide0},
           Case{{.distance = 62, .tiltY = -19}, PostureCode::kAngleYBelowOnSide0},
           Case{{.roll = 20}, PostureCode::kAngleZAbove},
           Case{{.roll = -24}, PostureCode::kAngleZBelow},
       }) {
    SCOPED_TRACE(static_cast<int>(code));
    // Both cases that this holds for stand at distance 62 without tilt, as does the centred hand
    // that level was measured on. A new case with x beyond 20 needs the same, or its depths will
    // contradict its picture.
    const bool shifted = std::abs(pose.x) > 20;  // So far out that a beam may pass beside the hand.
    const Estimate estimate =
        EstimateOf(Capture(hand, pose), shifted ? level : test::TrueDistances(hand, pose));
    EXPECT_EQ(estimate.verdict, PoseVerdict::kAccepted);
    // The estimate accepts the hand in all of these postures; judging them against the limits is a
    // separate step on the finished record.
    EXPECT_EQ(CheckHandPosture(estimate.pose, {}).code, code);
  }
}

/// A palm with random notches, seams, outgrowths and holes.
Image RandomSilhouette(test::Random& random) {
  Image image({160, 120});
  // The box may start above the image and end beyond its other sides, so FillBox has to cut it to
  // the image.
  FillBox(image, {random.Int(0, 60), random.Int(-40, 10), random.Int(40, 110), random.Int(90, 200)}, 130);
  for (int count = random.Int(0, 14); count > 0; --count) {
    // 0 cuts into the hand, 130 adds to it, and 12 and 28 leave dim stripes in between. 0 stands
    // in the list twice and is drawn twice as often.
    const int grey = std::array{0, 0, 12, 28, 130}[random.Int(0, 4)];
    const int x = random.Int(0, 159);
    const int top = random.Chance(0.5) ? 0 : random.Int(0, 119);
    const int width = random.Int(1, 12);
    const double slant = random.Chance(0.5) ? 0 : random.Real(-1, 1);
    for (int row = random.Int(1, 90); row >= 0; --row) {
      // Each row is moved on by the slant, at most one pixel a row, so a stripe leans by up to 45
      // degrees and may leave the image.
      FillBox(image, {x + Round(slant * row), top + row, width, 1}, static_cast<uint8_t>(grey));
    }
  }
  // About one image in five gets up to 12000 dark specks on its 19200 pixels.
  for (int specks = random.Chance(0.2) ? random.Int(0, 12000) : 0; specks > 0; --specks) {
    image(random.Int(0, 159), random.Int(0, 119)) = static_cast<uint8_t>(random.Int(0, 20));
  }
  return image;
}

TEST(PoseEstimator, RandomSilhouettesEndWithAVerdict) {
  test::Random random(20);
  int fitted = 0;
  for (int round = 0; round < 150; ++round) {
    BeamDistances distances;
    for (BeamDistance& distance : distances) {
      // About one depth in twenty is negative, zero, or so extreme that its square leaves the
      // range of a double: 1e300 squared is infinite and 1e-300 squared is 0.
      const double absurd = std::array{-5.0, 0.0, 1e-300, 1e300}[random.Int(0, 3)];
      distance = {.status = DepthStatus::kFromCentre,
                  .depth = random.Chance(0.05) ? absurd : random.Real(35, 75)};
    }
    const auto [verdict, pose] = EstimateOf(RandomSilhouette(random), distances);
    // Refusing a silhouette is fine here, but a failed estimate is not.
    ASSERT_TRUE(verdict) << round;
    if (verdict != PoseVerdict::kAccepted) continue;
    ++fitted;
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_TRUE(std::isfinite(pose.position[axis] + pose.angles[axis])) << round;
  }
  EXPECT_GT(fitted, 15) << "too few reach the later stages";
}

}  // namespace
}  // namespace kel
