/*
 * Checks distance measurement from the spots that a sensor's beams throw on a palm: spots are
 * rendered or drawn for a known position, and the measured depths are held against the geometry of
 * the beams. An image passes through spot detection, by blobs or by a walk along a beam's line,
 * and then through triangulation, by centre or by ellipse. MeasureDistanceFromSpots leaves its
 * findings in a DistanceResult, and CompareSpotDistances judges another image against them, so a
 * test has to measure before it can compare. The ErrorRecord separates real failures from images
 * that merely hold no usable spot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/numeric.h"
#include "geometry/beams/distance_result.h"
#include "support/images.h"
#include "support/memory_watch.h"
#include "support/random.h"
#include "support/rendered_sensor.h"

namespace kel {
namespace {

// The middle of this frame, (320, 240), is the zero point of the spot centres expected below.
constexpr Size kFrame{640, 480};

const palm::Palm& Hand() {
  // Built on first use and shared by the tests, so it stays const: a change would carry over into
  // later tests.
  static const palm::Palm hand(1);
  return hand;
}

// The view is that of the wide-angle camera. A test that measures with the geometry of another
// camera has to render its own image, or spots and geometry would disagree.
Image SpotsAt(const palm::Pose& pose, const palm::Beams& beams = palm::MakeBeams(), int reduction = 1) {
  return test::SpotImageOf(
      palm::RenderDistanceImage(Hand(), palm::ShotAt(pose, 1, palm::kWideAngleCamera), beams, reduction));
}

// The beams of a sensor that is mounted some quarter turns round.
palm::Beams Turned(palm::Beams beams, int quarterTurns) {
  // One turn takes (x, y) to (y, -x) and keeps z. Origin and direction turn together, so a beam
  // keeps its slant to the axis, and four turns would restore the start.
  for (int turn = 0; turn < quarterTurns; ++turn) {
    for (palm::Beam& beam : beams) {
      beam.origin = {beam.origin.y, -beam.origin.x, beam.origin.z};
      beam.direction = {beam.direction.y, -beam.direction.x, beam.direction.z};
    }
  }
  return beams;
}

TEST(PalmDistance, EachBeamIsWithinHalfAMillimetre) {
  // Runs through the 40 cases and picks the mounting. With five tilts to a distance, the mounting
  // shifts by one from distance to distance, so a given tilt meets all four mountings over the
  // four distances.
  int orientation = 0;
  for (const double divergence : {0.0, 5.0}) {
    for (const double distance : {35.0, 50.0, 65.0, 80.0}) {
      for (const Vec2 tilt : {Vec2{0, 0}, Vec2{10, 0}, Vec2{0, -10}, Vec2{-7, 7}, Vec2{7, 7}}) {
        SCOPED_TRACE(testing::Message()
                     << divergence << "°, " << distance << " mm, " << tilt.x << "/" << tilt.y);
        const palm::Beams beams = Turned(palm::MakeBeams(divergence), orientation++ % 4);
        const SensorGeometry geometry = test::GeometryOf(palm::kWideAngleCamera, beams);
        const palm::Pose pose{.distance = distance, .tiltX = tilt.x, .tiltY = tilt.y};
        const Image spots = SpotsAt(pose, beams);
        const auto truth = palm::BeamDistances(Hand(), pose, beams);

        ErrorRecord error;
        DistanceResult result;
        // Fills the result that both comparisons below rely on.
        const auto mean = MeasureDistanceFromSpots(0, spots, geometry, result, error);
        ASSERT_TRUE(mean);
        EXPECT_NEAR(*mean, distance, 0.5);
        for (size_t beam = 0; beam < truth.size(); ++beam) {
          EXPECT_NEAR((*result.distances)[beam].depth, truth[beam].value(), 0.5);
        }

        palm::Pose moved = pose;
        // The counter has already moved on, so the first case, at 35 mm, goes to 27 and the second
        // to 43. A step of 8 stays well beyond the limit of 3 even if both measurements are off by
        // 0.5.
        moved.distance += orientation % 2 == 0 ? 8 : -8;
        EXPECT_EQ(CompareSpotDistances(spots, 3, geometry, result, error), SpotAgreement::kSame);
        EXPECT_EQ(CompareSpotDistances(SpotsAt(moved, beams), 3, geometry, result, error),
                  SpotAgreement::kDifferent);
        // A verdict of kDifferent is an answer, not a failure, and leaves the record untouched.
        EXPECT_FALSE(error.set);
      }
    }
  }
}

TEST(PalmDistance, StronglyDivergingBeamsAgreeWithTheirOwnImage) {
  // Most of these spots' offset comes from the vanishing point, and a walk that counted it would pass them.
  palm::Beams beams = palm::MakeBeams(20);
  // Pulling the origins towards the axis shrinks the part of the offset that varies with distance,
  // while the part that comes from the direction stays.
  for (palm::Beam& beam : beams) beam.origin = 0.4 * beam.origin;
  const SensorGeometry geometry = test::GeometryOf(palm::kWideAngleCamera, beams);
  const Image spots = SpotsAt({.distance = 55}, beams);
  ErrorRecord error;
  DistanceResult result;
  ASSERT_TRUE(MeasureDistanceFromSpots(0, spots, geometry, result, error));
  EXPECT_EQ(CompareSpotDistances(spots, 3, geometry, result, error), SpotAgreement::kSame);
}

TEST(PalmDistance, ReadsASmallerImageAndTriangulatesByEllipse) {
  ErrorRecord error;
  DistanceResult result;
  // The geometry is still that of the full-size camera, so the halved offsets have to be scaled
  // back. Depth goes with the inverse of the offset: without that, 55 would read as about 110.
  const auto fromHalfSize =
      MeasureDistanceFromSpots(2, SpotsAt({}, palm::MakeBeams(), 2), test::GeometryOf(), result, error);
  ASSERT_TRUE(fromHalfSize);
  EXPECT_NEAR(*fromHalfSize, 55, 0.5);

  const auto byEllipse = MeasureDistanceFromSpots(3, SpotsAt({}), test::GeometryOf(), result, error);
  ASSERT_TRUE(byEllipse);
  EXPECT_NEAR(*byEllipse, 55, 0.5);
  EXPECT_EQ(result.distances->front().status, DepthStatus::kFromEllipse);
  // The residual is not meant to vanish: it comes out near 2, the radius that ExactSpot gives its
  // beam. The tolerance is wider than for the exact ellipse because this spot is made of pixels.
  EXPECT_NEAR(result.distances->front().beamResidual, 2, 0.3);
}

// The exact ellipse in which the camera sees a beam of radius 2 on a plane, from the moments of its outline.
BeamSpot ExactSpot(double focal, const Beam& beam, const PlaneShape& plane) {
  // A vector square to the beam. Together with its cross product with the direction it spans the
  // beam's cross-section; this needs a direction of unit length that is not parallel to the y
  // axis.
  const Vec3 sideways = Cross3(beam.direction, {0, 1, 0});
  const Vec3 u = sideways / std::sqrt(SquaredNorm(sideways));
  const auto outline = [&](double angle) {
    const Vec3 start = beam.origin + 2 * (std::cos(angle) * u + std::sin(angle) * Cross3(beam.direction, u));
    // Follows the ray from the beam's rim to the plane by solving normal · (start + s · direction)
    // = offset for s.
    const Vec3 hit =
        start +
        ((plane.offset - DotN(plane.normal, start)) / DotN(plane.normal, beam.direction)) * beam.direction;
    return focal * hit.Xy() / hit.z;
  };
  // A polygon of 2000 corners falls short of the ellipse's area by about two parts in a million,
  // far less than the tolerances of the test.
  constexpr int kCorners = 2000;
  double area = 0;
  Vec2 first;
  Vec3 second;  // xx, xy, yy
  for (int i = 0; i < kCorners; ++i) {
    const Vec2 a = outline(2 * kPi * i / kCorners);
    const Vec2 b = outline(2 * kPi * (i + 1) / kCorners);
    const Vec2 s = a + b;
    // Signed area of the triangle between the zero point and one side of the outline. The parts
    // outside the outline cancel, so the zero point need not lie within it.
    const double triangle = Cross2(a, b) / 2;
    area += triangle;
    // A triangle's centroid is a third of the sum of its corners, and the corner at zero adds
    // nothing.
    first = first + triangle / 3 * s;
    // The second moment of a triangle is area / 12 times the sum of the corners' squares plus the
    // square of their sum, again with one corner at zero.
    second = second + triangle / 12 *
                          Vec3{a.x * a.x + b.x * b.x + s.x * s.x, a.x * a.y + b.x * b.y + s.x * s.y,
                               a.y * a.y + b.y * b.y + s.y * s.y};
  }
  const Vec2 mean = first / area;
  // Subtracting the products of the mean moves the second moments from the zero point to the
  // spot's own centre.
  return SpotFromBlobMoments({area, mean, second.x / area - mean.x * mean.x,
                              second.y / area - mean.x * mean.y, second.z / area - mean.y * mean.y});
}

TEST(Triangulation, AnExactEllipseGivesTheTangentPlane) {
  test::Random random(4);
  const SensorGeometry geometry = test::GeometryOf({}, palm::MakeBeams(5));
  for (int i = 0; i < 40; ++i) {
    ErrorRecord error;
    const Beam& beam = geometry.beams[i % kBeamCount];
    // The offset is measured along the normal, not along the z axis, so it differs from the depth
    // at which the beam hits.
    const PlaneShape plane{*NormalizeVector({random.Real(-0.2, 0.2), random.Real(-0.2, 0.2), 1}, error),
                           random.Real(35, 80)};
    const double t = (plane.offset - DotN(plane.normal, beam.origin)) / DotN(plane.normal, beam.direction);
    const BeamSpot spot = ExactSpot(geometry.camera.focal, beam, plane);
    const BeamDistance found = TriangulateSpotEllipse(geometry.camera.focal, beam, spot, error).value();
    EXPECT_NEAR(found.depth, t * beam.direction.z, 1e-3);
    EXPECT_NEAR(found.planeOffset, plane.offset, 1e-3);
    // A squared length of 1e-8 allows the normal to be off by 1e-4.
    EXPECT_LT(SquaredNorm(found.normal - plane.normal), 1e-8);
    EXPECT_NEAR(found.beamResidual, 2, 1e-3);
  }
}

TEST(Triangulation, LeavesOutWhatItCannotMeasure) {
  const SensorGeometry geometry = test::GeometryOf();
  const BeamSpots spots{BeamSpot{.centre = {0, 0}, .state = SpotState::kFromBlob},  // The vanishing point.
                        BeamSpot{.centre = {60, -40}, .state = SpotState::kFromLineWalk}};
  ErrorRecord error;
  const auto byCentre = TriangulateBeamSpots(spots, TriangulationMethod::kCentre, geometry, error).value();
  EXPECT_EQ(std::ranges::count_if(byCentre, &BeamDistance::Measured), 1);
  // The centre is first brought onto the beam's diagonal: (60, -40) becomes (50, -50). The depth
  // is then focal · 15 / 50, with 15 as the beam's own offset.
  EXPECT_NEAR(byCentre[1].depth, geometry.camera.focal * 15 / 50, 1e-9);
  const auto byEllipse = TriangulateBeamSpots(spots, TriangulationMethod::kEllipse, geometry, error).value();
  // A spot found by the walk has a centre but no ellipse, and the one at the vanishing point
  // yields no depth by either method.
  EXPECT_TRUE(std::ranges::none_of(byEllipse, &BeamDistance::Measured));
  EXPECT_FALSE(error.set);
}

// Without distortion, the last beam is seen at (320, 240) + (1, 1) · 2450.24 / depth.
TEST(BeamSpots, BlobsAreChosenByAreaDepthAndDistanceFromTheLine) {
  struct Case {
    const char* name;
    std::vector<Box> blobs;
    std::optional<Vec2> centre;
  };
  // Boxes are x, y, width and height. The first pair puts the least area at ten pixels; the second
  // brackets the depth limit, as 2450.24 / 13 is 188 and 2450.24 / 12 is 204. In the last case the
  // offsets 30 and 80 mean depths of about 82 and 31, so 5 pixels at the first span more of the
  // palm than 7 at the second.
  const Case cases[] = {
      {"ten pixels", {{368, 290, 5, 2}}, Vec2{50, 50.5}},
      {"nine pixels", {{369, 289, 3, 3}}, {}},
      {"at 188 mm", {{331, 251, 5, 5}}, Vec2{13, 13}},
      {"at 204 mm", {{330, 250, 5, 5}}, {}},
      {"a larger blob off the line", {{368, 288, 5, 5}, {386, 276, 9, 9}}, Vec2{50, 50}},
      {"larger on the palm, smaller in the image", {{348, 268, 5, 5}, {397, 317, 7, 7}}, Vec2{30, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image image(kFrame);
    for (const Box& blob : c.blobs) test::FillBox(image, blob);
    ErrorRecord error;
    const BeamSpots spots = DetectBeamSpots(image, SpotMethod::kBlobs, test::GeometryOf({}), error).value();
    // Counts over all beams, so a rejected blob may not turn up as the spot of another beam
    // either.
    ASSERT_EQ(std::ranges::count_if(spots, &BeamSpot::Found), c.centre ? 1 : 0);
    if (c.centre) {
      EXPECT_EQ(spots.back().centre, c.centre);
    }
  }
}

TEST(BeamSpots, TheWalkTakesTheFirstRunUnlessItReachesTheBorder) {
  Image image(kFrame);
  test::FillBox(image, {350, 270, 6, 6});
  test::FillBox(image, {400, 320, 6, 6});
  // This block fills a corner of the frame, so the run on the first beam's line is still lit at
  // the border and gives no spot.
  test::FillBox(image, {0, 0, 200, 200});
  ErrorRecord error;
  const BeamSpots spots = DetectBeamSpots(image, SpotMethod::kLineWalk, test::GeometryOf({}), error).value();
  EXPECT_FALSE(spots.front().Found());
  EXPECT_LT(SquaredNorm(spots.back().centre - Vec2{32.5, 32.5}), 1e-18);

  // From halfway to the far spot, the walk starts behind the near one.
  BeamSpots stored;
  // Half of 82.5 is 41.25, and the near spot ends at an offset of 35.
  stored.back() = {.centre = {82.5, 82.5}, .state = SpotState::kFromBlob};
  const BeamSpots again = SearchSpotsFromStored(image, stored, test::GeometryOf({}), error).value();
  EXPECT_LT(SquaredNorm(again.back().centre - stored.back().centre), 1e-18);
}

TEST(PalmDistance, ABeamOnOneSideOnlyDiffers) {
  palm::Beams threeBeams = palm::MakeBeams();
  threeBeams[2].brightness = 0;
  const Image three = SpotsAt({}, threeBeams);
  const Image four = SpotsAt({});
  const SensorGeometry geometry = test::GeometryOf();
  ErrorRecord error;
  DistanceResult result;
  EXPECT_NEAR(*MeasureDistanceFromSpots(0, three, geometry, result, error), 55, 0.5);
  // A beam that is missing on both sides does not count as a difference.
  EXPECT_EQ(CompareSpotDistances(three, 3, geometry, result, error), SpotAgreement::kSame);
  // The pose is the same and the limit of 100 is wide, so only the extra beam can cause the
  // verdict.
  EXPECT_EQ(CompareSpotDistances(four, 100, geometry, result, error), SpotAgreement::kDifferent);

  ASSERT_TRUE(MeasureDistanceFromSpots(0, four, geometry, result, error));
  EXPECT_EQ(CompareSpotDistances(three, 100, geometry, result, error), SpotAgreement::kDifferent);
  (*result.distances)[1].status = DepthStatus::kNone;
  EXPECT_EQ(CompareSpotDistances(four, 100, geometry, result, error), SpotAgreement::kDifferent);

  const Image black(kFrame);
  const auto nothing = MeasureDistanceFromSpots(0, black, geometry, result, error);
  // No value and no failure: an image without spots is a regular outcome.
  EXPECT_FALSE(nothing || nothing.Failed());
  // Two empty sides do not agree: without a measured beam there is nothing to confirm.
  EXPECT_EQ(CompareSpotDistances(black, 100, geometry, result, error), SpotAgreement::kDifferent);
  EXPECT_FALSE(error.set);
}

// A spot one pixel high has no ellipse: its beam is found but not measured, and stays out of the mean.
TEST(PalmDistance, TheMeanTakesOnlyMeasuredBeams) {
  palm::Beams beams = palm::MakeBeams();
  beams[2].brightness = 0;
  Image spots =
      test::SpotImageOf(palm::RenderDistanceImage(Hand(), palm::ShotAt({.distance = 55}, 1, {}), beams));
  // The 15 pixels are enough for a blob, and their centre lies at (-45, 45) from the middle, a
  // depth of about 54 mm.
  test::FillBox(spots, {268, 285, 15, 1});  // On the line of beam 2, 55 mm out.
  const SensorGeometry geometry = test::GeometryOf({});
  ErrorRecord error;
  DistanceResult result;
  const auto mean = MeasureDistanceFromSpots(kEllipseDistanceMethod, spots, geometry, result, error);
  ASSERT_TRUE(mean);
  EXPECT_NEAR(*mean, 55, 0.5);
  EXPECT_TRUE((*result.spots)[2].Found());
  EXPECT_EQ((*result.distances)[2].status, DepthStatus::kNone);
  EXPECT_EQ(std::ranges::count_if(*result.distances, &BeamDistance::Measured), 3);
  // The walk measures beam 2 by its centre, where the stored result has no depth.
  EXPECT_EQ(CompareSpotDistances(spots, 100, geometry, result, error), SpotAgreement::kDifferent);
  EXPECT_FALSE(error.set);
}

TEST(PalmDistance, HostileImagesAndCalibrationsGiveAStatusOrACode) {
  Image merged(kFrame);
  // Covers the middle of the frame, so that the beams' spots run together into one blob.
  test::FillBox(merged, {260, 180, 120, 120});
  Image noise(kFrame);
  test::Random random(5);
  for (uint8_t& pixel : noise.Pixels()) pixel = random.Chance(0.2) ? kMaskSet : 0;
  const Image images[] = {merged, noise, Image(kFrame, kMaskSet), Image({1, 1}, kMaskSet),
                          Image({1, 40}, kMaskSet)};
  const palm::Camera cameras[] = {palm::kWideAngleCamera, {.k1 = -1.2},          {.aspectTerm = -1 + 1e-12},
                                  {.focalLength = 1e300}, {.width = 2000000000}, {.aspectTerm = 1e300}};
  for (const palm::Camera& camera : cameras) {
    const SensorGeometry geometry = test::GeometryOf(camera);
    for (const Image& image : images) {
      ErrorRecord error;
      DistanceResult result;
      const auto mean = MeasureDistanceFromSpots(random.Chance(0.5) ? 0 : 3, image, geometry, result, error);
      EXPECT_EQ(mean.Failed(), error.set);
      EXPECT_TRUE(!mean || std::isfinite(*mean));
      // Otherwise an error from the measurement would be taken for one from the comparison.
      ClearFirstError(error);
      const bool compared = CompareSpotDistances(image, 3, geometry, result, error).has_value();
      // Exactly one of the two must hold: a verdict, or a recorded error.
      EXPECT_NE(compared, error.set);
    }
  }
}

TEST(PalmDistance, ReportsBadArgumentsAndExhaustedMemory) {
  const Image spots = SpotsAt({});
  SensorGeometry geometry = test::GeometryOf();
  ErrorRecord error;
  DistanceResult result;
  EXPECT_TRUE(MeasureDistanceFromSpots(4, spots, geometry, result, error).Failed());
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
  // The result has not been filled yet, which is an invalid argument rather than a difference.
  EXPECT_FALSE(CompareSpotDistances(spots, 3, geometry, result, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);

  ASSERT_TRUE(MeasureDistanceFromSpots(0, spots, geometry, result, error));
  {
    // Refuses the first allocation, and only within this block, so that the comparison after it
    // can allocate again.
    const test::RefusedAllocation refused(1);
    EXPECT_THROW(static_cast<void>(MeasureDistanceFromSpots(0, spots, geometry, result, error)),
                 std::bad_alloc);
  }
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kOutOfMemory);
  // The same spots were measured successfully before, but the interrupted measurement must not
  // leave those distances behind as if they were current.
  EXPECT_EQ(CompareSpotDistances(spots, 3, geometry, result, error), SpotAgreement::kDifferent);

  // A beam that starts at the camera's own centre shows its spot at the same place for any
  // distance, so no depth can be derived.
  geometry.beams[0].origin = {};
  EXPECT_TRUE(MeasureDistanceFromSpots(0, spots, geometry, result, error).Failed());
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
  EXPECT_EQ(error.file, SourceFile{15});
}

}  // namespace
}  // namespace kel
