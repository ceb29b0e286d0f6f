/*
 * Tests the palm renderer by comparing its images with positions and grey levels worked out
 * separately. Most tests project a known point through the pose and camera, then look for it in
 * the rendered pixels with GreyAt or Centroid. Others render twice with a single setting changed,
 * which works because equal seeds give equal images.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "palm_renderer/renderer.h"

namespace palm {
namespace {

/// Every term of the camera model in use.
constexpr Camera kCrookedCamera{
    .aspectTerm = 0.02, .skew = 0.01, .principalOffset = {4, -3}, .k1 = -0.014, .k2 = 1e-4};
constexpr Pose kCrookedPose{.x = 4, .y = -3, .distance = 60, .roll = 8, .tiltX = -9, .tiltY = 6};

// Takes the nearest pixel, or -1 outside the image. As -1 also passes a test for dark pixels, such
// a test needs a window that lies wholly inside the image.
int GreyAt(const Image& image, Point pixel) {
  const int x = static_cast<int>(std::lround(pixel.x));
  const int y = static_cast<int>(std::lround(pixel.y));
  return x >= 0 && x < image.width && y >= 0 && y < image.height ? image.At(x, y) : -1;
}

/// The centroid of the pixels within 12 of `guess` whose grey passes the test.
template <typename Test>
Point Centroid(const Image& image, Point guess, Test test) {
  Point sum;
  int count = 0;
  for (int dy = -12; dy <= 12; ++dy) {
    for (int dx = -12; dx <= 12; ++dx) {
      const Point pixel{std::round(guess.x) + dx, std::round(guess.y) + dy};
      if (!test(GreyAt(image, pixel))) continue;
      sum = sum + pixel;
      ++count;
    }
  }
  // If no pixel passes, infinity times a zero sum gives NaN, and the callers' EXPECT_LT then fails
  // as it should.
  return (1.0 / count) * sum;
}

TEST(PalmRenderer, ProjectionFollowsThePinholeAndTheLens) {
  // A point 11 off the axis at distance 55 lands a fifth of the focal length from the centre:
  // 163.35 / 5 = 32.67 pixels. A roll of 90 turns that offset from rightwards to downwards.
  EXPECT_NEAR(Project({11, 0}, {}).x, 320 + 163.35 / 5, 0.01);
  EXPECT_NEAR(Project({11, 0}, {.pose = {.roll = 90}}).y, 240 + 163.35 / 5, 0.01);
  // At 45 degrees the radius on the chip is the focal length.
  EXPECT_NEAR(Project({55, 0}, {.camera = kWideAngleCamera}).x, 320 + 163.35 * (1 - 0.014 * 1.5009), 0.01);
  // A point 10 from the centre of a palm tilted by 30 degrees moves 10 * sin 30 = 5 in depth, from
  // 55 to 60 or to 50.
  EXPECT_NEAR(PalmPlane({.tiltX = 30}).ToCamera({0, 10}).z, 60, 1e-9);
  EXPECT_NEAR(PalmPlane({.tiltY = 30}).ToCamera({10, 0}).z, 50, 1e-9);
}

TEST(PalmRenderer, MarksAreDrawnWhereTheyProject) {
  const std::vector<Mark> marks{{{-30, -30}}, {{25, 10}}, {{-10, 70}}};
  const Shot shot = ShotAt(kCrookedPose, 1, kCrookedCamera);
  // The marks must land in the same places on either hand, so mirroring the hand must not mirror
  // them.
  for (const Hand hand : {Hand::kLeft, Hand::kRight}) {
    const Image image = Render(Palm(1, {.hand = hand, .marks = marks}), shot);
    for (const Mark& mark : marks) {
      const Point expected = Project(mark.centre, shot);
      EXPECT_LT(Length(Centroid(image, expected, [](int grey) { return grey < 105; }) - expected), 0.4);
    }
  }
}

TEST(PalmRenderer, BeamSpotsLieAtTheirTrueDistances) {
  const Palm palm(1);
  const Shot shot = ShotAt(kCrookedPose, 1, kCrookedCamera);
  for (const double divergence : {0, 8}) {
    const Beams beams = MakeBeams(divergence);
    const Image image = RenderDistanceImage(palm, shot, beams);
    const auto distances = BeamDistances(palm, shot.pose, beams);
    for (size_t i = 0; i < beams.size(); ++i) {
      // The distance is measured along z, not along the beam, so dividing by direction.z gives the
      // length to travel on a slanted beam.
      const Vector3 hit =
          beams[i].origin + (distances[i].value() / beams[i].direction.z) * beams[i].direction;
      const Point expected = shot.camera.Project(hit);
      EXPECT_LT(Length(Centroid(image, expected, [](int grey) { return grey >= 80; }) - expected), 0.3);
    }
  }
  // Moved this far aside, the palm is missed by the first beam, and no spot shows anywhere in the
  // image.
  const Shot aside{.pose = {.x = 150}};
  EXPECT_FALSE(BeamDistances(palm, aside.pose)[0]);
  EXPECT_LT(std::ranges::max(RenderDistanceImage(palm, aside).pixels), 9);
}

TEST(PalmRenderer, VeinsDarkenTheirCentreLinesAndNothingElseDiffersFromTheControl) {
  const Shot shot = RandomShot(2);
  const Palm palm(2, {.hand = Hand::kRight});
  const Image image = Render(palm, shot);
  // Same palm and shot seeds, so the veins alone can make the two images differ.
  const Image control = Render(Palm(2, {.hand = Hand::kRight, .veinContrast = 0}), shot);
  int points = 0;
  for (const auto& line : VeinCentreLines(palm, shot)) {
    for (const Point point : line) {
      if (GreyAt(image, point) < 0) continue;
      ++points;
      const int depth = GreyAt(control, point) - GreyAt(image, point);
      ASSERT_TRUE(depth >= 3 && depth <= 16) << depth;
    }
  }
  // Guards against a pass with hardly any points inside the image.
  EXPECT_GT(points, 3000);
  int changed = 0;
  for (size_t i = 0; i < image.pixels.size(); ++i) changed += image.pixels[i] != control.pixels[i] ? 1 : 0;
  // Limits the changed area to under 14 pixels for each centre-line point, so darkening spread far
  // beyond the veins would fail.
  EXPECT_LT(changed, 14 * points);
}

TEST(PalmRenderer, EveryHandHasTheExpectedLayout) {
  for (uint64_t identity = 0; identity < 12; ++identity) {
    SCOPED_TRACE(identity);
    const Palm palm(identity);
    const Image image = Render(palm, ShotAt({}, identity));
    const Image silhouette = RenderSilhouette(palm);
    const Landmarks marks = ProjectLandmarks(palm);
    EXPECT_NEAR(marks.littleEdge.x - marks.indexEdge.x, 265, 20);
    // At distance 55 one unit of the palm covers 163.35 / 55 = 2.97 pixels, so a wrist 72 wide
    // spans about 214.
    EXPECT_NEAR(marks.wristFarSide.x - marks.wristThumbSide.x, 72 * 2.97, 12);
    EXPECT_NEAR(marks.thumbGap.y / 4, 65, 4);
    EXPECT_LT(marks.thumbGap.x, 220);
    EXPECT_GT(marks.thumbTip.x, 50);
    for (const Point gap : marks.fingerGaps) {
      EXPECT_NEAR(gap.y / 4, 30, 4.5);
      // y grows downwards: just below a gap lies the hand, and just above it the dark background
      // between the fingers.
      EXPECT_EQ(GreyAt(silhouette, gap + Point{0, 2}), 255);
      EXPECT_LT(GreyAt(image, gap - Point{0, 4}), 9);
    }
    EXPECT_NEAR(image.At(320, 240), 140, 20);
  }
}

TEST(PalmRenderer, OnlyTheSeedsDecideTheImage) {
  const Image image = Render(Palm(3), RandomShot(4));
  EXPECT_TRUE(image == Render(Palm(3), RandomShot(4)));
  EXPECT_FALSE(image == Render(Palm(3), RandomShot(5)));
  EXPECT_FALSE(image == Render(Palm(4), RandomShot(4)));
}

TEST(PalmRenderer, TheAmbientImageIsWhatRoomLightAdds) {
  const Palm palm(1);
  // Without noise the differences below are exact.
  const Shot dark{.lighting = {.noise = 0}};
  const Shot lit{.lighting = {.ambientBackground = 70, .ambientOnHand = 20, .noise = 0}};
  // The first pixel lies on the hand and gains 20; the second lies in the background and gains 70.
  for (const auto& [pixel, added] : {std::pair{Point{320, 240}, 20}, {Point{5, 470}, 70}}) {
    EXPECT_EQ(GreyAt(Render(palm, lit), pixel) - GreyAt(Render(palm, dark), pixel), added);
    EXPECT_EQ(GreyAt(RenderAmbient(palm, lit), pixel) - GreyAt(RenderAmbient(palm, dark), pixel), added);
  }
}

TEST(PalmRenderer, ATurnedImageShowsEachPointAtItsTurnedPlace) {
  // A ramp, which bilinear interpolation reproduces exactly between the pixels.
  Image ramp(60, 50);
  for (int y = 0; y < ramp.height; ++y) {
    // The largest value is 59 + 2 * 49 = 157, which fits a byte and cannot be confused with the
    // fill of 250.
    for (int x = 0; x < ramp.width; ++x) ramp.At(x, y) = static_cast<uint8_t>(x + 2 * y);
  }
  const Point centre{31.3, 22.6};
  EXPECT_TRUE(Turned(ramp, centre, 0, 0) == ramp);

  constexpr double kTurn = 17;
  constexpr uint8_t kFill = 250;
  const Image turned = Turned(ramp, centre, kTurn, kFill);
  int inside = 0;
  for (int y = 0; y < ramp.height; ++y) {
    for (int x = 0; x < ramp.width; ++x) {
      // Clockwise by the turn: what a pixel shows lies as far from the centre, at a heading the turn less.
      const Point offset = Point{1.0 * x, 1.0 * y} - centre;
      // Negating y puts heading 0 at the top of the image and makes headings grow clockwise.
      const double heading = std::atan2(offset.x, -offset.y) * 180 / std::numbers::pi;
      const Point source = centre + Length(offset) * Heading(heading - kTurn);
      // Sources inside the ramp must match it to within the rounding to whole greys, and those a
      // pixel or more outside must show the fill. The strip between is left unchecked.
      if (source.x >= 0 && source.x <= ramp.width - 1 && source.y >= 0 && source.y <= ramp.height - 1) {
        ++inside;
        EXPECT_NEAR(turned.At(x, y), source.x + 2 * source.y, 0.5 + 1e-9) << x << ", " << y;
      } else if (source.x <= -1 || source.x >= ramp.width || source.y <= -1 || source.y >= ramp.height) {
        EXPECT_EQ(turned.At(x, y), kFill) << x << ", " << y;
      }
    }
  }
  // Makes sure that over half of the 3000 pixels were compared with the ramp.
  EXPECT_GT(inside, ramp.width * ramp.height / 2);

  // A spot to the right of the centre goes down a quarter turn clockwise, and up the other way.
  Image spot(41, 41);
  // The spot is 10 to the right of the centre (20, 20), so it must end 10 below it, then 10 above.
  spot.At(30, 20) = 200;
  EXPECT_EQ(Turned(spot, {20, 20}, 90, 0).At(20, 30), 200);
  EXPECT_EQ(Turned(spot, {20, 20}, -90, 0).At(20, 10), 200);
}

}  // namespace
}  // namespace palm
