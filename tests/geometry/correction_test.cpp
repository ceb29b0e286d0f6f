/*
 * Runs the same frame through the different ways of correcting it and compares the results with
 * plain cuts, with each other and with the renderer's camera. Where one output pixel takes one
 * frame pixel, a correction has to equal an exact cut of the noise frame, which makes errors of a
 * single pixel visible. The fixture's input refers to its frame and mask, so a test may redraw
 * those before it calls a correction. All calls in a test write to one cell table and one error
 * record. Further tests cover the samplers, the fixed-point lens, the border bands and the
 * refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "base/numeric.h"
#include "geometry/correction/corrected_copy.h"
#include "geometry/correction/hand_box.h"
#include "geometry/correction/lens_correction.h"
#include "geometry/correction/resample.h"
#include "support/memory_watch.h"
#include "support/random.h"
#include "support/rendered_sensor.h"

namespace kel {
namespace {

// The frame is four times the reduced size each way, which the scale in the fixture's input has to
// match.
constexpr Size kFrame{640, 480};
constexpr Size kReduced{160, 120};

// Neighbouring pixels of noise seldom agree, so a copy shifted by one pixel cannot pass for the
// right one. The seed makes the image repeatable.
Image Noise(Size size, uint64_t seed) {
  test::Random random(seed);
  Image image(size);
  for (uint8_t& pixel : image.Pixels()) pixel = random.Byte();
  return image;
}

// Takes every `step`-th pixel without averaging. The box must lie inside the image, and a size
// that is no multiple of the step is rounded down.
Image Cut(const Image& image, const Box& box, int step = 1) {
  Image cut({box.width / step, box.height / step});
  for (int y = 0; y < cut.Height(); ++y) {
    for (int x = 0; x < cut.Width(); ++x) cut(x, y) = image(box.x + x * step, box.y + y * step);
  }
  return cut;
}

// Polynomials that move everything 1/16 of the frame to the left: 40 pixels, or 10 reduced ones.
constexpr CameraIntrinsics kShiftingIntrinsics{
    .offset = {-0.5, -0.5}, .sourceX = {0.0625, 1, 0}, .sourceY = {0, 0, 1}};

class Correction : public testing::Test {
 protected:
  Image frame = Noise(kFrame, 1);
  Image mask = Noise(kReduced, 2);
  // The input sees later changes to `frame` and `mask`, and they must be declared before it
  // because members are initialised in order. The crop counts reduced pixels: times 4 it is the
  // frame box (160, 100, 280, 240), as large as the output.
  CorrectionInput input{.frame = frame,
                        .handMask = mask,
                        .scale = 4,
                        .region = kReduced,
                        .crop = {40, 25, 70, 60},
                        .output = {280, 240}};
  // Successive calls reuse this table, so each has to clear what the one before left in cells it
  // does not reach itself.
  EnginePtr<CellPositionTable> cells = MakeEnginePtr<CellPositionTable>();
  ErrorRecord error;
};

TEST(Sampling, InterpolatesInsideAndFadesOutside) {
  constexpr std::array<uint8_t, 4> kPixels{100, 200, 40, 80};
  const ImageView image(kPixels.data(), {2, 2});
  struct Case {
    Vec2 at;
    int fadeWidth;
    int grey;
  };
  // Outside, the nearest edge value fades linearly in each direction: (3, 0) is 2 pixels past the
  // last column, so 200 · 0.8 = 160, and (6, 6) gives 80 · 0.5 · 0.5 = 20. A width of -3 acts like
  // 1: half a pixel out leaves 100 · 0.5 = 50.
  const Case cases[] = {{{0, 0}, 10, 100},  {{1, 1}, 10, 80},    {{0.25, 0}, 10, 125}, {{0.5, 0.5}, 10, 105},
                        {{-5, 0}, 10, 50},  {{-10, 0}, 10, 0},   {{3, 0}, 10, 160},    {{0, -2}, 10, 80},
                        {{6, 6}, 10, 20},   {{-30, -30}, 10, 0}, {{1, 1}, 0, 80},      {{-0.5, 0}, -3, 50},
                        {{6e7, -6e7}, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(SampleBilinearFaded(image, c.at, c.fadeWidth), c.grey) << c.at.x << ", " << c.at.y;
    // Fixed-point positions count 1/32 pixels. The largest, 6e7 · 32 = 1.92e9, still fits into 32
    // bits.
    EXPECT_EQ(SampleFixed(image, {Round(c.at.x * 32), Round(c.at.y * 32)}, c.fadeWidth), c.grey);
  }
  // NaN compares false with everything, so it must not slip past the range checks into an index.
  EXPECT_EQ(SampleBilinearFaded(image, {NAN, 0}, 10), 0);
  // A single pixel has no right or lower neighbour to interpolate with. It still fades: 5 of 10
  // pixels out, 100 becomes 50.
  const ImageView single(kPixels.data(), {1, 1});
  EXPECT_EQ(SampleBilinearFaded(single, {5, 0}, 10), 50);
  EXPECT_EQ(SampleFixed(single, {160, 0}, 10), 50);
}

TEST_F(Correction, AtFullSizeEveryMethodIsACopy) {
  const DistanceResult pinhole = test::DefaultDistanceResult(test::GeometryOf({}));
  const Image expected = Cut(frame, {160, 100, 280, 240});
  EXPECT_EQ(ResampleSurfaceFloat(input, *pinhole.surface, *cells, error).value().image, expected);
  // The polynomials read 640 / 16 = 40 pixels further right, so the cut starts at column 200
  // instead of 160.
  EXPECT_EQ(ResampleByIntrinsics(input, kShiftingIntrinsics, *cells, error).value().image,
            Cut(frame, {200, 100, 280, 240}));

  for (const bool fixedPoint : {false, true}) {
    const WorkingImages working = (fixedPoint ? CorrectImageGeometry(input, pinhole, *cells, error)
                                              : ResampleRegion(input, *cells, error))
                                      .value();
    EXPECT_EQ(working.image, expected);
    EXPECT_EQ(working.edgeMask, Image(input.output));
    // Output (1, 2) is frame pixel (161, 102). Divided by 4 that is (40.25, 25.5), which rounds to
    // (40, 26) in the mask.
    EXPECT_EQ(working.validMask(1, 2), mask(40, 26));
    EXPECT_EQ(working.validMask(279, 237), mask(110, 84));

    // Cell (40, 30) holds the 5 × 5 frame pixels around (200, 150), which went to (40, 50).
    constexpr int kCell = 30 * 128 + 40;
    // The 128 cells of a row share 640 pixels, 5 each, and are centred on multiples of 5. The
    // means are output positions: 200 − 160 = 40 and 150 − 100 = 50.
    EXPECT_EQ(cells->counts[kCell], 25);
    EXPECT_EQ(cells->meanX[kCell], 40);
    EXPECT_EQ(cells->meanY[kCell], 50);
    // The per-pixel tables are indexed by output row times output width. Output (43, 52) is frame
    // pixel (203, 152), and 40.6 and 30.4 round to cell (41, 30).
    EXPECT_EQ(cells->cellColumns[52 * 280 + 43], 41);
    EXPECT_EQ(cells->cellRows[52 * 280 + 43], 30);
    const Image halfSize = Noise({140, 120}, 3);
    // An image of half the output size is read at half the mean position, (20, 25).
    EXPECT_EQ(ResampleToGrid(halfSize, *cells)(40, 30), halfSize(20, 25));
    // This image ends at column 19, so the cell's position (20, 25) falls just outside it and
    // gives 0.
    EXPECT_EQ(ResampleToGrid(Image({20, 120}, 9), *cells)(40, 30), 0);

    // The shifted correction above reached this cell; these do not.
    EXPECT_EQ(cells->counts[kCell + 52] + cells->meanX[kCell + 52] + cells->meanY[kCell + 52], 0);
  }
}

TEST_F(Correction, MarksTheBorderBandAndWhatLiesBeyond) {
  mask.Fill(kMaskSet);
  input.crop = {-5, 70, 70, 55};  // Output pixel (20, 199) is the frame's bottom left corner.
  input.output = {280, 220};
  const DistanceResult pinhole = test::DefaultDistanceResult(test::GeometryOf({}));
  // `clearFromX` is the first output column to the right of the left band, and `clearToY` the last
  // row above the bottom band.
  const auto expectBands = [&](const WorkingImages& working, int clearFromX, int clearToY) {
    EXPECT_EQ(working.edgeMask(clearFromX - 1, 0), kMaskSet);
    EXPECT_EQ(working.edgeMask(clearFromX, clearToY), 0);
    EXPECT_EQ(working.edgeMask(100, clearToY + 1), kMaskSet);
    EXPECT_EQ(working.validMask(20, 190), kMaskSet);
    // Output column 5 is frame column -15. Row 100 would belong to a cell row far from 0, so the
    // zero shows that the pixel was left out.
    EXPECT_EQ(working.validMask(5, 100) + working.image(5, 100) + cells->cellRows[100 * 280 + 5], 0);
  };
  expectBands(ResampleRegion(input, *cells, error).value(), 25, 194);  // 4.6 and 4.4 pixels.
  // These two methods draw wider bands: the first clear column is frame column 10, and the last
  // clear row is frame row 470.
  expectBands(ResampleSurfaceFloat(input, *pinhole.surface, *cells, error).value(), 30, 190);
  expectBands(CorrectImageGeometry(input, pinhole, *cells, error).value(), 30, 190);
}

TEST_F(Correction, AMagnifiedCellKeepsItsMeanAndAnOversizedGridIsRefused) {
  input.crop = {40, 25, 1, 1};
  input.output = {280, 280};
  ASSERT_TRUE(ResampleRegion(input, *cells, error));
  constexpr int kCell =
      20 * 128 + 32;  // It takes the first 2.5 frame pixels, or 175 output pixels, each way.
  // The cell takes 175 · 175 = 30625 output pixels, but its count stops at 255. The mean must
  // still cover them all: columns 0 to 174 average 87.
  EXPECT_EQ(cells->counts[kCell], 255);
  EXPECT_EQ(cells->meanX[kCell], 87);
  EXPECT_EQ(cells->meanY[kCell], 87);

  // One column more than the 280 × 280 accepted above is refused as not possible, whereas an empty
  // output is an invalid argument.
  input.output = {281, 280};
  EXPECT_FALSE(ResampleRegion(input, *cells, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNotPossible);
  input.output = {0, 280};
  EXPECT_FALSE(ResampleByIntrinsics(input, kShiftingIntrinsics, *cells, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
}

TEST_F(Correction, TheCorrectedMaskFollowsTheLensModel) {
  const SensorGeometry geometry = test::GeometryOf();
  // Without a model the mask comes back unchanged, grey values included. Given both models at
  // once, the function returns an empty image.
  EXPECT_EQ(BuildCorrectedMask(mask, kReduced, {}), mask);
  EXPECT_TRUE(BuildCorrectedMask(mask, kReduced, {.geometry = &geometry, .intrinsics = &kShiftingIntrinsics})
                  .Empty());
  const Image shifted = BuildCorrectedMask(mask, {171, 120}, {.intrinsics = &kShiftingIntrinsics});
  // The shift is 160 / 16 = 10 columns, measured on the mask and not on the wider region. From
  // column 150 on, the source lies past the mask's last column, so the rest is 0.
  EXPECT_EQ(Cut(shifted, {0, 0, 150, 120}), ThresholdImage(Cut(mask, {10, 0, 150, 120}), 1));
  EXPECT_EQ(Cut(shifted, {150, 0, 21, 120}), Image({21, 120}));
}

// The centroid of the grey values around a position.
Vec2 CentroidNear(const Image& image, Vec2 position) {
  // The window must lie inside the image and hold some grey, as the sum is divided by the mass. At
  // 8 pixels each way it has to stay clear of neighbouring dots.
  double mass = 0;
  Vec2 sum;
  for (int y = Round(position.y) - 8; y <= Round(position.y) + 8; ++y) {
    for (int x = Round(position.x) - 8; x <= Round(position.x) + 8; ++x) {
      mass += image(x, y);
      sum = sum + image(x, y) * PixelPoint(x, y);
    }
  }
  return sum / mass;
}

TEST_F(Correction, ADistortedDotGridReturnsToItsPinholePositions) {
  const palm::Camera camera{
      .aspectTerm = 0.02, .skew = 0.01, .principalOffset = {6, -5}, .k1 = -0.014, .k2 = 0.0002};
  std::vector<Vec2> dots;
  frame.Fill(0);
  for (int row = -4; row <= 4; ++row) {
    for (int column = -5; column <= 5; ++column) {
      // The uneven spacing puts the dots at many different fractions of a pixel.
      const Vec2 ideal{50.3 * column, 49.1 * row};
      dots.push_back(ideal + Vec2{326, 235});
      const palm::Point seen = camera.Project({ideal.x, ideal.y, camera.FocalPixels()});
      for (int y = Round(seen.y) - 9; y <= Round(seen.y) + 9; ++y) {
        for (int x = Round(seen.x) - 9; x <= Round(seen.x) + 9; ++x) {
          // At 9 pixels from the centre the value is 250 · exp(−8.1) = 0.08, which rounds to 0, so
          // the square cuts nothing off the dot.
          frame(x, y) = Round<uint8_t>(250 * std::exp(-(Square(x - seen.x) + Square(y - seen.y)) / 10));
        }
      }
    }
  }
  const SensorGeometry geometry = test::GeometryOf(camera);
  const DistanceResult distance = test::DefaultDistanceResult(geometry);
  input.crop = {12, 2, 140, 115};
  input.output = {280, 230};
  const Image fixedPoint = CorrectImageGeometry(input, distance, *cells, error).value().image;
  const Image floatingPoint = ResampleSurfaceFloat(input, *distance.surface, *cells, error).value().image;
  Image whole;
  ASSERT_TRUE(MakeCorrectedImage(input, CopyKind::kWholeFullResolution,
                                 {.geometry = &geometry, .distance = &distance}, whole, error));

  for (const Vec2 dot : dots) {
    // The crop starts at frame pixel (48, 8), and 560 × 460 pixels shrink to 280 × 230. Positions
    // found in the two crops are therefore doubled and moved by this origin; the whole copy needs
    // neither.
    const Vec2 origin{48, 8};
    for (const Vec2 found :
         {origin + 2 * CentroidNear(fixedPoint, (dot - origin) / 2),
          origin + 2 * CentroidNear(floatingPoint, (dot - origin) / 2), CentroidNear(whole, dot)}) {
      EXPECT_LT(std::sqrt(SquaredNorm(found - dot)), 0.5);
    }
  }
}

TEST(FixedPointLens, StaysWithinASixteenthOfAPixel) {
  const palm::Camera cameras[] = {
      {},
      palm::kWideAngleCamera,
      {.aspectTerm = -0.1, .skew = 0.05, .principalOffset = {11.3, -7.7}, .k1 = -0.02, .k2 = 0.0005},
      {.k1 = -0.03, .k2 = 0.009}};
  for (const palm::Camera& camera : cameras) {
    const FixedCameraModel fixed = MakeFixedCameraModel(test::GeometryOf(camera).camera).value();
    double worst = 0;
    // The strides are odd, so the samples run through all 32 fractions of a pixel in both
    // directions.
    for (int y = 0; y < 480 * 32; y += 101) {
      for (int x = 0; x < 640 * 32; x += 103) {
        const palm::Point ideal = palm::Point{x / 32.0, y / 32.0} - camera.PrincipalPoint();
        const palm::Point seen = camera.Project({ideal.x, ideal.y, camera.FocalPixels()});
        const FixedPoint mapped = MapFixedPoint({x, y}, fixed).value();
        worst = std::max({worst, std::abs(mapped.x / 32.0 - seen.x), std::abs(mapped.y / 32.0 - seen.y)});
      }
    }
    EXPECT_LT(worst, 1.0 / 16) << camera.k1;
  }
}

TEST(FixedPointLens, FarPointsAreRefusedAndDoNotWrapAround) {
  // This lens doubles the radius 433 pixels out, and from about 680 on its products exceed 32 bits.
  const FixedCameraModel fixed = MakeFixedCameraModel(test::GeometryOf({.k2 = 0.009}).camera).value();
  // Every whole radius is tried, since a product that wrapped around could give a believable
  // position at just a few of them.
  for (int radius = 440; radius < 2000; ++radius) {
    ASSERT_FALSE(MapFixedPoint({(320 + radius) * 32, 240 * 32}, fixed)) << radius;
  }
  // In plain int arithmetic, subtracting the centre from INT_MIN would already overflow.
  EXPECT_FALSE(MapFixedPoint({INT_MAX, INT_MIN}, fixed));
}

TEST_F(Correction, FixedPointRefusesWhatLiesBeyondItsLimits) {
  const auto expectRefused = [&](const CorrectionInput& refused, const palm::Camera& camera) {
    EXPECT_FALSE(
        CorrectImageGeometry(refused, test::DefaultDistanceResult(test::GeometryOf(camera)), *cells, error));
    EXPECT_EQ(error.file, SourceFile{165});
    EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kStepFailed);
  };
  // Each camera departs from the default in one property, so each refusal belongs to that
  // property.
  for (const palm::Camera& camera : {palm::Camera{.width = 924}, palm::Camera{.principalOffset = {0, 120}},
                                     palm::Camera{.aspectTerm = 0.25}, palm::Camera{.skew = -0.25},
                                     palm::Camera{.k1 = 0.07}, palm::Camera{.k2 = 0.01}}) {
    expectRefused(input, camera);
  }
  const auto cropped = [&](const Box& crop, Size output) {
    CorrectionInput changed = input;
    changed.crop = crop;
    changed.output = output;
    return changed;
  };
  // This crop starts at -81 · 4 = -324, more than half a frame width outside. The next ends at 181
  // · 4 = 724, more than half a frame height below the frame.
  expectRefused(cropped({-81, 0, 70, 60}, {280, 240}), {});
  expectRefused(cropped({0, 121, 70, 60}, {280, 240}), {});
  expectRefused(cropped({0, 0, 200, 60}, {100, 240}), {});  // A step of 8.
  expectRefused(cropped({0, 0, 20, 60}, {80, 240}), {});    // A band of 32.
  expectRefused(cropped({-80, 0, 70, 60}, {280, 240}), {.k1 = -0.06});
}

TEST_F(Correction, CopiesHaveTheSizeAndContentOfTheirKind) {
  Image copy;
  const auto make = [&](CopyKind kind, const CorrectionModels& models) -> const Image& {
    EXPECT_TRUE(MakeCorrectedImage(input, kind, models, copy, error));
    return copy;
  };
  EXPECT_EQ(make(CopyKind::kCrop, {}), Cut(frame, {160, 100, 280, 240}));
  EXPECT_EQ(make(CopyKind::kWhole, {}), Cut(frame, {0, 0, 640, 480}, 4));
  // The full-resolution crop has four output pixels per frame pixel each way, so every fourth one
  // must be an original pixel.
  EXPECT_EQ(Cut(make(CopyKind::kCropFullResolution, {}), {0, 0, 1120, 960}, 4),
            Cut(frame, {160, 100, 280, 240}));
  EXPECT_EQ(make(CopyKind::kWholeFullResolution, {}), frame);

  input.region = {171, 120};
  CorrectionModels models{.mode = CorrectionMode::kHandBox, .intrinsics = &kShiftingIntrinsics};
  EXPECT_EQ(make(CopyKind::kWholeFullResolution, models).GetSize(), (Size{684, 480}));
  EXPECT_EQ(make(CopyKind::kCrop, models), Cut(frame, {200, 100, 280, 240}));
  // In this mode a pose switches the polynomials off: the copy starts at column 160 again instead
  // of 200.
  const HandPoseResult pose{};
  models.pose = &pose;
  const Image plain = Cut(frame, {160, 100, 280, 240});
  // `plain` has to exist before the watch starts, because making it allocates. `copy` already has
  // the right size from the call before, so its memory can be reused.
  const test::MemoryWatch watch;
  EXPECT_EQ(make(CopyKind::kCrop, models), plain);
  EXPECT_EQ(watch.Requests(), 0);

  const SensorGeometry geometry = test::GeometryOf();
  EXPECT_FALSE(MakeCorrectedImage(input, CopyKind::kWhole, {.geometry = &geometry}, copy, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
  // A refused call leaves the previous copy untouched.
  EXPECT_EQ(copy, plain);
}

TEST_F(Correction, TheHandBoxIsCopiedOrScaled) {
  const HandBoxCutOut copied =
      ResampleHandBox(frame, 4, {.left = 6, .right = 106, .top = 360, .bottom = 479}, error).value();
  // Box edges are inclusive. Columns 6 to 106 are 101, cut to 100 to fill whole reduced pixels;
  // rows 360 to 479 are 120. In reduced pixels the crop is therefore (1, 90, 25, 30).
  EXPECT_EQ(copied.working.image, Cut(frame, {6, 360, 100, 120}));
  EXPECT_EQ(copied.working.validMask, ThresholdImage(copied.working.image, 1));
  // Output column 6 is frame column 12, inside the 12.8 pixels, and column 7 is 13. Row 112 is
  // frame row 472, 7 above the last row, and row 111 is 8 above it.
  EXPECT_EQ(copied.working.edgeMask(6, 0), kMaskSet);  // The bands are 12.8 and 8 pixels wide.
  EXPECT_EQ(copied.working.edgeMask(7, 111), 0);
  EXPECT_EQ(copied.working.edgeMask(7, 112), kMaskSet);
  EXPECT_EQ(copied.crop, (Box{1, 90, 25, 30}));
  EXPECT_EQ(copied.handMask, Image(kReduced, kMaskSet));
  EXPECT_EQ(copied.dilatedHandMask, Image(kReduced));

  const auto scaled = ResampleHandBoxRegion(frame, 4, {.left = 100, .right = 299, .top = 50, .bottom = 149},
                                            {100, 50}, 10, error);
  EXPECT_EQ(scaled.value().working.image, Cut(frame, {100, 50, 200, 100}, 2));

  // In turn: left of the frame, one column past 639, one row past 479, narrower than one reduced
  // pixel, upside down, and a width that overflows an int.
  for (const HandBox& box : {HandBox{-1, 99, 0, 99}, HandBox{600, 640, 0, 99}, HandBox{0, 99, 400, 480},
                             HandBox{0, 2, 0, 99}, HandBox{0, 99, 99, 0}, HandBox{INT_MIN, INT_MAX, 0, 99}}) {
    EXPECT_FALSE(ResampleHandBox(frame, 4, box, error));
    EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
  }
}

}  // namespace
}  // namespace kel
