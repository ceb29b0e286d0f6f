/*
 * Tests the correction that redraws a palm as if it had been held in a standard pose. A posture
 * grid gives, for each output pixel, the point of the hand model that it shows; the correction
 * moves that point to the measured pose and samples the frame there. The grid is first checked
 * against direct ray intersection and stored numbers. The fixture then runs the correction on
 * rendered hands, ramps and flat frames, whose right answer can be computed. The last tests cover
 * extreme poses and missing inputs.
 */
#include "geometry/correction/posture_correction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "geometry/correction/posture_grid.h"
#include "geometry/pose/ray_intersection.h"
#include "support/random.h"
#include "support/rendered_sensor.h"
#include "support/true_pose.h"

namespace kel {
namespace {

TEST(PostureGrid, ShowsWhatEachPixelsRayMeets) {
  ErrorRecord error;
  for (const int side : {0, 1}) {
    const HandModel model = SetupHandModel(side);
    const SurfaceModel surface = BuildSurfaceModel(model.variant, model.grid);
    const GridMapping layout = PostureGridLayout(side);
    const PostureGrid grid = BuildPostureGrid(side);
    int disputed = 0;
    // A sample of one pixel in 13 keeps the cost of tracing rays down.
    for (size_t pixel = 0; pixel < grid.Pixels().size(); pixel += 13) {
      const int x = static_cast<int>(pixel) % grid.Width();
      const int y = static_cast<int>(pixel) / grid.Width();
      // The ray starts at the camera's origin and passes through the pixel, measured from the
      // frame's centre (320, 240), at a focal length of 163.35 pixels.
      const auto uv = IntersectSurface(surface, {}, {layout.X(x) - 320, layout.Y(y) - 240, 163.35}, error);
      // Equality here means disagreement: the ray hits but the grid is empty, or it misses where
      // the grid has a point.
      if (uv.has_value() == grid(x, y).Empty()) {
        ++disputed;
      } else if (uv) {
        ASSERT_LT(SquaredNorm(EvaluateSurface(surface, *uv) - grid(x, y).Point()),
                  Square(0.05));  // A seventh of a pixel.
      }
    }
    EXPECT_LE(disputed, 3) << "only on the very outline";
  }
}

// Stored templates rely on the palm's place in the corrected image.
TEST(PostureGrid, KeepsItsCentreAndItsRanges) {
  struct Expected {
    Vec3 centre, low, high;
    Box pixels;
    double count;
  };
  const Expected sides[] = {
      {{-3.73, 0, 50.74}, {-52.45, -49.75, 41.13}, {42.56, 47.25, 55.37}, {10, 9, 259, 256}, 49243},
      {{1.69, -0.56, 46.10}, {-44.69, -51.06, 33.33}, {49.95, 44.46, 51.58}, {33, 8, 247, 235}, 42872}};
  for (const int side : {0, 1}) {
    const auto& [centre, low, high, pixels, count] = sides[side];
    const PostureGrid grid = BuildPostureGrid(side);
    EXPECT_LT(SquaredNorm(grid(140, grid.Height() / 2).Point() - centre), Square(0.01));
    int filled = 0;
    for (int y = 0; y < grid.Height(); ++y) {
      for (int x = 0; x < grid.Width(); ++x) {
        if (grid(x, y).Empty()) continue;
        ++filled;
        // All six distances to the walls of the box must be non-negative, so testing the smallest
        // is enough.
        const Vec3 above = grid(x, y).Point() - low;
        const Vec3 below = high - grid(x, y).Point();
        ASSERT_GE(std::min({above.x, above.y, above.z, below.x, below.y, below.z}), 0);
        // The extra parentheses keep the macro from splitting its argument at the commas within
        // the braces.
        ASSERT_TRUE((Size{pixels.width, pixels.height}.Contains(x - pixels.x, y - pixels.y)));
      }
    }
    // The boxes above limit the grid from outside only; the count notices a grid that shrank. For
    // side 0 it may differ by 985 pixels.
    EXPECT_NEAR(filled, count, 0.02 * count);
  }
}

// The models hold pointers to the fixture's own pose, geometry and distance, so a test changes
// these members and the next correction sees the change.
class PostureCorrection : public testing::Test {
 protected:
  // The geometry is replaced in place, which keeps the pointer in the models valid. The distance
  // result derives from it and has to be renewed after it.
  void UseCamera(const palm::Camera& camera) {
    geometry = test::GeometryOf(camera);
    distance = test::DefaultDistanceResult(geometry);
  }

  // The layout follows the side in the pose at the time of the call, so the pose must be set
  // first.
  CorrectionInput InputOf(ImageView frame) const {
    const GridMapping layout = PostureGridLayout(pose.side);
    return {
        .frame = frame, .handMask = {}, .region = kPostureFrame, .crop = layout.box, .output = layout.output};
  }

  std::optional<WorkingImages> Correct(ImageView frame) {
    return CorrectByPostureModel(InputOf(frame), models, error);
  }

  Image Copy(ImageView frame, CopyKind kind) {
    Image copy;
    EXPECT_TRUE(MakeCorrectedImage(InputOf(frame), kind, models, copy, error));
    return copy;
  }

  // Members are initialised in this order: the distance needs the geometry.
  SensorGeometry geometry = test::GeometryOf(palm::Camera{});
  DistanceResult distance = test::DefaultDistanceResult(geometry);
  HandPoseResult pose = test::TruePose(0, {.distance = test::ModelPalmDepth(0)});
  CorrectionModels models{CorrectionMode::kPostureModel, &pose, &geometry, &distance};
  ErrorRecord error;
};

// The centroid of what is much darker than the skin, near a place.
Vec2 FindMark(const Image& image, Vec2 near) {
  // The search window reaches 12 pixels each way, so a mark has to lie at least that far inside
  // the image.
  constexpr int kReach = 12;
  const int x0 = Round(near.x);
  const int y0 = Round(near.y);
  // The skin at the left end of the window sets the scale: a mark is what has less than half its
  // brightness.
  const int threshold = image(x0 - kReach, y0) / 2;
  Vec2 sum;
  int count = 0;
  for (int y = y0 - kReach; y <= y0 + kReach; ++y) {
    for (int x = x0 - kReach; x <= x0 + kReach; ++x) {
      // Zero is what the correction leaves outside the hand, and it would drag the centroid
      // towards the outline.
      if (image(x, y) >= threshold || image(x, y) == 0) continue;
      sum = sum + PixelPoint(x, y);
      ++count;
    }
  }
  return sum / count;
}

TEST_F(PostureCorrection, MarksSeenAtTwoPosesCoincide) {
  UseCamera(palm::kWideAngleCamera);
  std::vector<palm::Mark> marks;
  for (const palm::Point at : {palm::Point{0, 0}, {-25, -22}, {25, -22}, {-22, 22}, {22, 22}}) {
    marks.push_back({.centre = at, .depth = 90});
  }
  test::Random random(1);
  for (const int side : {0, 1}) {
    const palm::Palm hand(3, {.hand = side == 0 ? palm::Hand::kLeft : palm::Hand::kRight, .marks = marks});
    const auto corrected = [&](const palm::Pose& at) {
      pose = test::TruePose(side, at);
      const palm::Image frame = palm::Render(hand, palm::ShotAt(at, random.Next(), palm::kWideAngleCamera));
      return Correct(test::ViewOf(frame)).value().image;
    };
    const Image level = corrected({});
    const auto [box, output] = PostureGridLayout(side);
    // Focal length over depth gives the scale at which the palm appears in the standard pose.
    const double pixelsPerMm = 163.35 / test::ModelPalmDepth(side);
    for (int trial = 0; trial < 8; ++trial) {
      const auto upTo = [&](double reach) { return random.Real(-reach, reach); };
      // A braced list is evaluated from left to right, so a seed leads to the same poses with any
      // compiler.
      const Image moved = corrected({upTo(10), upTo(10), 55 + upTo(5), upTo(8), upTo(8), upTo(8)});
      for (const palm::Mark& mark : marks) {
        // The mark is projected into the frame, then shifted by the crop's corner and scaled to
        // the output size.
        const Vec2 expected{(320 + pixelsPerMm * mark.centre.x - box.x) * output.width / box.width,
                            (240 + pixelsPerMm * mark.centre.y - box.y) * output.height / box.height};
        EXPECT_LT(Length(FindMark(level, expected) - expected), 1);
        EXPECT_LT(Length(FindMark(level, expected) - FindMark(moved, expected)), 2);
      }
    }
  }
}

TEST_F(PostureCorrection, TheStandardPoseIsACutOutAndTheSideTiltCountsAFifthMore) {
  Image ramp(kPostureFrame);
  for (int y = 0; y < 480; ++y) {
    // Brightness encodes the column: 0 up to column 300, then one step per column up to 200. A
    // grey value thus tells where a pixel was taken from.
    for (int x = 0; x < 640; ++x) ramp(x, y) = static_cast<uint8_t>(std::clamp(x - 300, 0, 200));
  }
  const WorkingImages standard = Correct(ramp).value();
  // Output column 240 comes from frame column 140 + 240 * 1.2 = 428, where the ramp is 128.
  EXPECT_NEAR(standard.image(240, 138), 140 + 240 * 1.2 - 300, 1);
  EXPECT_EQ(standard.validMask(240, 138), kMaskSet);
  // The corner lies off the hand, and since bytes are added as int, a sum of 0 means that both are
  // 0.
  EXPECT_EQ(standard.image(279, 0) + standard.validMask(279, 0), 0);
  EXPECT_EQ(standard.edgeMask, Image(standard.image.GetSize()));

  pose.angles[1] = 10;
  const Vec3 centre = SetupHandModel(0).Centre();
  const Vec3 model = BuildPostureGrid(0)(240, 138).Point();
  // The measured 10° are applied as 12°, about the model's centre and not the camera.
  const Vec3 posed = centre + MatVec3(EulerToRotationMatrix({0, ToRadians(12), 0}), model - centre);
  // The bracket is the ramp at the projected column, 320 less 300 plus the offset. The ratio of
  // squared distances makes up for light that fades with the square of the distance.
  EXPECT_NEAR(Correct(ramp).value().image(240, 138),
              (20 + 163.35 * posed.x / posed.z) * SquaredNorm(posed) / SquaredNorm(model), 1);
}

TEST_F(PostureCorrection, MakesUpForDistanceWithoutSaturating) {
  // Position is an offset from the model, so this puts the palm at 1.5 times its depth. The gain
  // is 1.5² = 2.25, and 80 becomes 180.
  pose.position[2] = test::ModelPalmDepth(0) / 2;
  EXPECT_NEAR(Correct(Image(kPostureFrame, 80)).value().image(150, 138), 180, 1);
  // The same gain would lift 200 to 450, past the range of a byte; the result levels off near 240.
  const Image bright = Correct(Image(kPostureFrame, 200)).value().image;
  EXPECT_NEAR(std::ranges::max(bright.Pixels()), 240, 1);
}

TEST_F(PostureCorrection, MarksTheFramesBorderAndWhatLiesBeyond) {
  // The frame ends 99.4 mm right of the axis, which is column 216.5 now; its band is 10.1 pixels wide.
  pose.position[0] = 75;
  const WorkingImages working = Correct(Image(kPostureFrame, 20)).value();
  const auto masksAt = [&](int x) {
    return std::pair<int, int>(working.validMask(x, 138), working.edgeMask(x, 138));
  };
  // The band runs from about column 206.4 to 216.5: column 200 is clear of it, 208 is valid but
  // marked as edge, and 220 has no data.
  EXPECT_EQ(masksAt(200), std::pair(255, 0));
  EXPECT_EQ(masksAt(208), std::pair(255, 255));
  EXPECT_EQ(masksAt(220), std::pair(0, 0));
}

TEST_F(PostureCorrection, CopiesShowThePalmAloneOrOnAPlane) {
  const palm::Image rendered = palm::Render(palm::Palm(1));
  const ImageView frame = test::ViewOf(rendered);
  const Image working = Correct(frame).value().image;
  EXPECT_EQ(Copy(frame, CopyKind::kCrop), working);
  const Image large = Copy(frame, CopyKind::kCropFullResolution);
  ASSERT_EQ(large.GetSize(), (Size{1120, 1104}));
  // Each working pixel equals the last pixel of its 4 by 4 block in the large copy.
  EXPECT_EQ(large(4 * 100 + 3, 4 * 120 + 3), working(100, 120));

  const Image whole = Copy(frame, CopyKind::kWholeFullResolution);
  const Image small = Copy(frame, CopyKind::kWhole);
  ASSERT_EQ(whole.GetSize(), kPostureFrame);
  ASSERT_EQ(small.GetSize(), (Size{160, 120}));
  // Working pixel (140, 138) lies at frame column 140 + 140 * 1.2 = 308, row 240. The small copy
  // has it at a quarter of that, (77, 60).
  EXPECT_EQ(whole(308, 240), working(140, 138));
  EXPECT_EQ(small(77, 60), working(140, 138));
  // Were the forearm dark in the frame, the two comparisons below would also pass for a copy that
  // left it out.
  ASSERT_GT(frame(320, 460), 50) << "the forearm, which the model lacks";
  EXPECT_NEAR(whole(320, 460), frame(320, 460), 1);
  EXPECT_NEAR(small(80, 115), frame(320, 460), 1);
}

TEST_F(PostureCorrection, SurvivesWhateverPoseAHostSupplies) {
  UseCamera(palm::kWideAngleCamera);
  const Image frame(kPostureFrame, 100);
  // A palm behind the camera is no error: the correction succeeds with an empty image.
  pose.position[2] = -200;
  EXPECT_EQ(Correct(frame).value().image, Image({280, 276}));

  const HandPoseResult sound = test::TruePose(1, {});
  int turn = 0;
  for (double* field : {&pose.position[0], &pose.position[2], &pose.angles[1], &pose.scale}) {
    for (const double value : {0.0, -46.0, 1e150, -1.7e308, HUGE_VAL, double{NAN}}) {
      // The field pointers address members of this object, so assigning to it resets the values
      // and leaves the pointers usable.
      pose = sound;
      // Four invalid sides run against six values, so the pairing shifts from field to field.
      pose.side = std::array{INT_MIN, -1, 2, INT_MAX}[turn++ % 4];
      *field = value;
      // The single pixel of 7 shows later whether a failed call wrote to its output.
      Image copy({1, 1}, 7);
      const bool copied = !!MakeCorrectedImage(InputOf(frame), CopyKind::kWhole, models, copy, error);
      EXPECT_EQ(Correct(frame).has_value(), copied);
      // For -1.7e308, finite but easily overflowing, either outcome is accepted as long as both
      // functions agree.
      if (std::abs(value) < 1e300) {
        EXPECT_TRUE(copied);
      }
      if (std::isfinite(value)) continue;
      EXPECT_EQ(copy, Image({1, 1}, 7));
      EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
    }
  }
}

TEST_F(PostureCorrection, NeedsTheSensorAndTheGridOfItsSide) {
  const Image frame(kPostureFrame, 100);
  // The input is laid out for side 0 before the side changes, so crop and grid no longer belong
  // together.
  const CorrectionInput ofSide0 = InputOf(frame);
  pose.side = 1;
  EXPECT_FALSE(CorrectByPostureModel(ofSide0, models, error));
  models.geometry = nullptr;
  EXPECT_FALSE(Correct(frame));
  // Restored so that the next refusal can be due only to the absent surface.
  models.geometry = &geometry;
  distance.surface.reset();
  EXPECT_FALSE(Correct(frame));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
