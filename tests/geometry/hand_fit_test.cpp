/*
 * Feeds the hand fit with landmarks and beam spots computed from the hand model itself, so the
 * true pose is known exactly. The fixture's Show places the model at a pose, projects its points
 * and meets its surface with the sensor's beams. Tests then spoil parts of that context before
 * they run the fit or write the record, while the pairing and the edge refinement get points set
 * by hand. Show overwrites the side, the landmarks and the beams, so changes to these must come
 * after it.
 */
#include "geometry/pose/hand_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/numeric.h"
#include "geometry/pose/edge_refinement.h"
#include "geometry/pose/hand_model.h"
#include "geometry/pose/model_pose.h"
#include "geometry/pose/ray_intersection.h"
#include "support/images.h"
#include "support/random.h"
#include "support/rendered_sensor.h"

namespace kel {
namespace {

class HandFit : public testing::Test {
 protected:
  HandFit() {
    context.camera = test::GeometryOf(palm::Camera{}).camera;
    context.limits = CalcUndistortLimits(0, 0);
    context.handMask = mask;
  }

  // Perspective projection into the points the fit works with: pixels of the reduced pose image,
  // counted from the optical axis, so a point on the axis lands on (0, 0). The depth must not be
  // zero.
  Vec2 Ideal(Vec3 point) const { return context.camera.focal / kPoseImageScale / point.z * point.Xy(); }

  // Fills the context with what the sensor would see of the model itself.
  void Show(int side, const PoseParameters& parameters) {
    const HandModel model = SetupHandModel(side);
    const ModelPose pose(parameters, model.Centre());
    const SurfaceModel surface = BuildSurfaceModel(model.variant, model.grid);
    context.side = side;
    for (int i = 0; i < kLandmarkCount; ++i) context.landmarks[i] = {Ideal(pose.Point(model.points[i]))};
    const BeamTable beams = test::GeometryOf(palm::Camera{}, palm::MakeBeams(3)).beams;
    for (int i = 0; i < kBeamCount; ++i) {
      // The ray goes into the model's frame to meet the surface, and the point found comes back
      // into the camera's frame. uv.value() needs an intersection, so a pose given to Show must
      // keep the hand under the beams.
      const auto [origin, direction] = beams[i];
      const auto uv =
          IntersectSurface(surface, pose.PointToModel(origin), pose.VectorToModel(direction), error);
      context.beams[i] = {direction, pose.Point(EvaluateSurface(surface, uv.value())), origin};
    }
  }

  // The context's handMask is set from this image; a test that replaces the image must assign
  // handMask again.
  Image mask{kPoseImageSize, kMaskSet};
  HandPoseContext context;
  ErrorRecord error;
};

TEST_F(HandFit, RecoversThePoseFromExactLandmarksAmongDecoys) {
  test::Random random(1);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const auto angle = [&] { return ToRadians(random.Real(-14, 14)); };
    // The order is three angles in radians, the model's scale, then the three shifts.
    const PoseParameters truth{angle(),
                               angle(),
                               angle(),
                               random.Real(0.9, 1.1),
                               random.Real(-10, 10),
                               random.Real(-10, 10),
                               random.Real(-5, 15)};
    Show(trial % 2, truth);
    const LandmarkCandidates exact = context.landmarks;
    // One landmark gets a single wrong candidate, one gets none, one is moved by 60 pixels, and
    // one has its true point second, after a decoy 40 pixels away. The fit must reach the pose in
    // spite of them.
    context.landmarks[kThumbOuter] = {{0, 0}};
    context.landmarks[kNearPalmEdge].clear();
    context.landmarks[kWristFar] = {exact[kWristFar][0] + Vec2{0, 60}};
    context.landmarks[kLittleBase] = {exact[kLittleBase][0] - Vec2{40, 0}, exact[kLittleBase][0]};

    const auto hand = FitHandCandidates(context, error);
    ASSERT_TRUE(hand);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(ToDegrees(hand->pose[axis]), ToDegrees(truth[axis]), 0.5);
      EXPECT_NEAR(hand->pose[kShiftX + axis], truth[kShiftX + axis], 0.5);
    }
    EXPECT_NEAR(hand->pose[kModelScale], truth[kModelScale], 0.01);
    // The anchors may have taken the place of the wrist's landmarks.
    for (int i = 0; i < kWristFar; ++i) EXPECT_LT(SquaredNorm(hand->landmarks[i] - exact[i][0]), 1);
  }
  EXPECT_FALSE(error.set);
}

TEST_F(HandFit, GivesNothingForAHandBeyondTheBoundsAndStartsAtRestWithoutLandmarks) {
  // The shift in z may go up to 80, so 85 is out of reach. The outcome is then neither a hand nor
  // a failure, and callers have to tell the three states apart.
  Show(0, {0, 0, 0, 1, 0, 0, 85});
  const auto tooFar = FitHandCandidates(context, error);
  EXPECT_FALSE(tooFar || tooFar.Failed());

  // Four depths do not determine a pose, but they already agree with this start.
  Show(0, kIdentityPose);
  context.landmarks = {};
  const auto hand = FitHandCandidates(context, error);
  ASSERT_TRUE(hand);
  for (int k = 0; k < kPoseParameterCount; ++k) EXPECT_NEAR(hand->pose[k], kIdentityPose[k], 1e-6);

  // A beam without a direction is a failure, unlike a hand that was not found.
  context.beams[2].direction = {};
  EXPECT_TRUE(FitHandCandidates(context, error).Failed());
}

TEST_F(HandFit, EndsWithinItsBoundsOnNonsense) {
  test::Random random(2);
  mask.Fill(0);
  int fitted = 0;
  for (int trial = 0; trial < 150; ++trial) {
    Show(trial % 2, kIdentityPose);
    const auto scatter = [&](Vec2 low, Vec2 high) {
      EngineVector<Vec2> points(random.Int(0, 5));
      for (Vec2& point : points) point = {random.Real(low.x, high.x), random.Real(low.y, high.y)};
      return points;
    };
    // Landmarks are counted from the middle of the image and the edges from its corner, hence the
    // different ranges.
    for (auto& candidates : context.landmarks) candidates = scatter({-100, -80}, {100, 80});
    context.farEdge = scatter({-10, 0}, {170, 120});
    context.gapInnerEdge = scatter({-10, 0}, {170, 120});
    // In every tenth trial all depths are NaN. That must not end in a failure or a NaN pose;
    // comparisons with NaN are false, so the checks below would catch one.
    for (PoseBeamRay& beam : context.beams) beam.spot.z = trial % 10 == 0 ? NAN : random.Real(-10, 120);

    const auto hand = FitHandCandidates(context, error);
    ASSERT_FALSE(hand.Failed());
    if (!hand) continue;
    ++fitted;
    for (int axis = 0; axis < 3; ++axis) EXPECT_LE(std::abs(hand->pose[axis]), 0.7);
    EXPECT_NEAR(hand->pose[kModelScale], 1, 0.5);
    // Together with the line above this allows scales from 0.5 to 1.5 and shifts in z from −30 to
    // 80.
    EXPECT_NEAR(hand->pose[kShiftZ], 25, 55);
  }
  // Without enough fitted hands the checks of the bounds would pass without having tested much.
  EXPECT_GT(fitted, 50);
}

TEST(LandmarkPairing, WeighsTheAxesAndHonoursTheGates) {
  LandmarkCandidates candidates;
  // All landmarks are offered the same three points, so different answers come from their own
  // weights and gates.
  candidates.fill({{28, 0}, {0, 35}, {0, -35}});
  const auto pair = [&](int landmark, PairingRules rules = {}) {
    return PairLandmark(landmark, {}, candidates, rules);
  };
  EXPECT_EQ(pair(kThumbGap).value().image, (Vec2{28, 0}));
  // (0, 35) is farther away than (28, 0) but wins, so for this landmark x weighs more than y. (0,
  // −35) is just as far and loses to the earlier one.
  EXPECT_EQ(pair(kLittleBase).value().image, (Vec2{0, 35}));
  EXPECT_FALSE(pair(kThumbInner));
  // 28 pixels at half weight are 19.8.
  EXPECT_TRUE(pair(kWristNear, {.farWristGate = 5}));
  // The weight applies to the square: 28 · √0.5 = 19.8 passes a gate of 20 but not one of 5. The
  // far wrist's gate has no say over the near wrist.
  EXPECT_FALSE(pair(kWristFar, {.farWristGate = 5}));
  EXPECT_EQ(pair(kWristFar, {.stressEdges = true}).value().weight, (Vec2{0.5, 0.5}));
  EXPECT_TRUE(pair(kFarEdgeUpper));
  EXPECT_FALSE(pair(kFarEdgeUpper, {.stressEdges = true}) || pair(kWristNear, {.stressEdges = true}));
}

TEST_F(HandFit, SeeksTheWristAgainWhenTheEdgesFallBesideTheHand) {
  // In ideal points the hand spans x from −30 to 30, and the thumb gap ends at y = 5.
  mask = test::WithBox(Image(kPoseImageSize), {50, 0, 61, 120});
  context.handMask = mask;
  // Columns 50 and 110 less the middle column 80 give −30 and 30, and row 65 less the middle row
  // 60 gives 5.
  for (int row = 0; row < 120; ++row) context.farEdge.push_back(PixelPoint(110, row));
  for (int row = 20; row <= 65; ++row) context.gapInnerEdge.push_back(PixelPoint(50, row));
  for (const auto& [landmark, y] : {std::pair{kThumbBall, 4},
                                    {kFarEdgeUpper, -10},
                                    {kFarEdgeLower, 10},
                                    {kWristFar, 30},
                                    {kWristNear, 30}}) {
    context.landmarks[landmark] = {PixelPoint(0, y), PixelPoint(0, y + 4)};
  }

  using enum EdgeRemedy;
  struct Case {
    double thumbX, farEdgeX, wristX, shiftY, shiftZ;
    EdgeRemedy remedy;
    bool stressed;
    double nearGate, farGate;
    size_t farWristCandidates;
  };
  // An edge 2 pixels beside the hand has no effect, but a thumb 3 off or a far edge 4 off stresses
  // the edges. kRefit adds rows to the two wrist candidates, while kRefitAnchors replaces them.
  // The two remedies also shrink opposite gates: a thumb at −33 shrinks the near gate in the third
  // case and the far gate in the fifth.
  const Case cases[] = {
      {-32, 32, 30, 0, 0, kNone, false, 20, 20, 2},
      {-33, 32, 30, 16, 5, kNone, true, 20, 20, 2},
      {-33, 32, 26, 0, 6, kRefit, true, 5, 20, 2 + 11},  // Rows 30 − 3 × 2 to 34.
      {-30, 34, 26, 0, 6, kRefit, true, 20, 5, 2 + 17},
      {-33, 32, 25, 0, 6, kRefitAnchors, true, 20, 5, 11},  // Rows 10 − 3 × 2 to 14.
      {-30, 34, 30, 15, 5, kRefitAnchors, true, 5, 20, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    FittedHand hand{.pose = {0, 0, 0, 1, 0, c.shiftY, c.shiftZ}, .landmarks = {}};
    hand.landmarks[kThumbBall] = {c.thumbX, 4};
    hand.landmarks[kFarEdgeUpper] = {c.farEdgeX, -10};
    hand.landmarks[kFarEdgeLower] = {c.farEdgeX, 10};
    hand.landmarks[kWristFar] = {c.wristX, 30};
    hand.landmarks[kWristNear] = {-35, 30};
    // The refinement changes candidates and rules, so each case starts from fresh ones.
    LandmarkCandidates candidates = context.landmarks;
    PairingRules rules;
    EXPECT_EQ(RefineFingerLandmarks(context, hand, candidates, rules), c.remedy);
    EXPECT_EQ(rules.stressEdges, c.stressed);
    EXPECT_EQ(rules.nearWristGate, c.nearGate);
    EXPECT_EQ(rules.farWristGate, c.farGate);
    EXPECT_EQ(candidates[kWristFar].size(), c.farWristCandidates);
  }
}

TEST_F(HandFit, WritesTheRecordInDegreesAndLeavesTheHostsFields) {
  HandPoseResult result;
  // Known bytes show which fields the writer leaves alone: an untouched int reads 0x11111111.
  std::memset(&result, 0x11, sizeof result);
  const FittedHand hand{.pose = {kPi / 18, 0, -kPi / 36, 1.1, 1, 2, 3}, .landmarks = {}};
  WriteHandPoseResult(context, hand, result);
  EXPECT_EQ(result.side, 0x11111111);

  Show(1, kIdentityPose);
  // A spot at depth 0 counts as not measured, so the count drops to 3 and the distance is written
  // as −1.
  context.beams[1].spot.z = 0;
  context.valleys = {.widths = {0.1, 0.2, 0.3}, .widthSum = 0.6, .flags = {0, 0, 1}, .narrowGaps = true};
  WriteHandPoseResult(context, hand, result);
  EXPECT_DOUBLE_EQ(result.angles[0], 10);
  EXPECT_DOUBLE_EQ(result.angles[2], -5);
  EXPECT_EQ(result.position[2], 3);
  EXPECT_EQ(result.measuredBeamCount, 3);
  EXPECT_EQ(result.beamDistances[1], -1);
  EXPECT_EQ(result.valleyWidths[2], 0.3);
  for (const int one : {result.side, result.valleyFlags[2], result.narrowGaps}) EXPECT_EQ(one, 1);
  for (const int kept : {result.handClass, result.reserved, result.handBox.left}) EXPECT_EQ(kept, 0x11111111);
}

}  // namespace
}  // namespace kel
