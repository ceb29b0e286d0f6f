/*
 * Pins the guidance code that CheckHandPosture gives for a hand off its ideal place. Tests state
 * deviations in a Posture, which Check turns into a full pose result and CodeOf reduces to the
 * bare number. The first test walks the bounds of single quantities, the second lets several
 * deviations compete.
 */
#include "geometry/pose/posture_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace kel {
namespace {

// The defaults describe an ideal hand, so a test names just what it disturbs.
struct Posture {
  double x = 0;
  double y = 0;
  double distance = 0;  // From the ideal one.
  double angleX = 0;
  double angleY = 0;
  double angleZ = 0;
  int side = 0;
  int handClass = -1;
  int beams = 4;
};

PostureGuidance Check(const Posture& p, const PostureLimits& limits = {}) {
  HandPoseResult pose{};
  std::ranges::copy(std::array{p.x, p.y, 99.0}, pose.position);
  std::ranges::copy(std::array{p.angleX, p.angleY, p.angleZ}, pose.angles);
  // An ideal hand reads 52, 53, 54 and 55. Distance deviations enter through these beams alone,
  // while the third position coordinate stays at 99 throughout.
  for (int beam = 0; beam < 4; ++beam) pose.beamDistances[beam] = 52 + beam + p.distance;
  pose.side = p.side;
  pose.handClass = p.handClass;
  pose.measuredBeamCount = p.beams;
  return CheckHandPosture(pose, limits);
}

int CodeOf(const Posture& p, const PostureLimits& limits = {}) {
  return static_cast<int>(Check(p, limits).code);
}

TEST(PostureCheck, EachBoundIsInclusiveAndHasItsCode) {
  // The accepted range is not the pair itself: X limits of -10 and 10 admit -12 to 9 below. The Y
  // and Z pairs are given in descending order and still bound a range.
  constexpr PostureLimits kNarrow{.angleX = {-10, 10}, .angleY = {10, -10}, .angleZ = {10, -10}};
  struct Case {
    double Posture::*quantity;
    int side;
    PostureLimits limits;
    double min, max;
    int below, above;
  };
  // For side 1 the Y range is mirrored, -14 to 17 becoming -17 to 14, and its codes change too.
  // Side 2 is treated in the same way.
  const Case cases[] = {
      {&Posture::x, 0, {}, -20, 20, 6, 7},
      {&Posture::y, 0, {}, -15, 20, 8, 9},
      {&Posture::distance, 0, {}, -15, 20, 10, 23},
      {&Posture::distance, 1, kEnrolmentPostureLimits, -10, 10, 10, 23},
      {&Posture::angleX, 0, {}, -15, 12, 13, 12},
      {&Posture::angleY, 0, {}, -14, 17, 17, 16},
      {&Posture::angleY, 1, {}, -17, 14, 14, 15},
      {&Posture::angleZ, 0, {}, -11, 11, 18, 19},
      {&Posture::angleX, 0, kNarrow, -12, 9, 13, 12},
      {&Posture::angleY, 0, kNarrow, -10, 13, 17, 16},
      {&Posture::angleY, 2, kNarrow, -13, 10, 14, 15},
      {&Posture::angleZ, 0, kNarrow, -10, 10, 18, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    const auto codeAt = [&](double value) {
      Posture posture{.side = c.side};
      posture.*c.quantity = value;
      return CodeOf(posture, c.limits);
    };
    // A quarter is exact in binary, so no rounding blurs the bound: x = -20 passes and -20.25
    // gives 6.
    EXPECT_EQ(codeAt(c.min - 0.25), c.below);
    EXPECT_EQ(codeAt(c.min), 0);
    EXPECT_EQ(codeAt(c.max), 0);
    EXPECT_EQ(codeAt(c.max + 0.25), c.above);
  }
  // Too great a distance has two codes: 23 up to a deviation of 23, and 11 beyond it.
  EXPECT_EQ(CodeOf({.distance = 23}), 23);
  EXPECT_EQ(CodeOf({.distance = 23.25}), 11);
}

TEST(PostureCheck, NamesOnlyTheWorstDeviation) {
  // A missing beam or an invalid side outranks any deviation; x = -25 alone would give 6.
  EXPECT_EQ(CodeOf({.x = -25, .beams = 3}), 3);
  EXPECT_EQ(CodeOf({.side = -1}), 3);
  // Both exceed their bound of 20 by 3, and x wins the tie.
  EXPECT_EQ(CodeOf({.x = 23, .y = 23}), 7);
  EXPECT_EQ(CodeOf({.handClass = 3}), 0);
  EXPECT_EQ(CodeOf({.handClass = 2}), 20);
  EXPECT_TRUE(Check({.handClass = 2}).forbiddenClass);
  // A forbidden class is reported when the posture is otherwise in order, so here x comes first.
  EXPECT_EQ(CodeOf({.x = -25, .handClass = 2}), 6);

  // What counts is the excess over the bound: 3 for x, 1 for angle X and 3 for angle Z. Between
  // position and angle the tie goes to the angle.
  const PostureGuidance tie = Check({.x = 23, .angleX = 13, .angleZ = -14});
  EXPECT_EQ(tie.kind, DeviationKind::kAngle);
  EXPECT_EQ(tie.angleAxis, PostureAxis::kZ);
  EXPECT_EQ(tie.angle, -14);
  EXPECT_EQ(tie.positionAxis, PostureAxis::kNone);

  // Distance is now 4 beyond its bound of -15, against 3 for the others. The angle is reported as
  // 0 although it too is out of range.
  const PostureGuidance near = Check({.x = 23, .distance = -19, .angleZ = -14});
  EXPECT_EQ(near.kind, DeviationKind::kPosition);
  EXPECT_EQ(near.positionAxis, PostureAxis::kDistance);
  EXPECT_EQ(near.position, -19);
  EXPECT_EQ(near.angle, 0);
}

}  // namespace
}  // namespace kel
