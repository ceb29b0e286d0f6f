/*
 * Checks the vein line filters: recursive smoothing, second differences, the directional top hat,
 * the map filters and the direction fields built on them. Slow reference versions, written here
 * from the formulas, must agree with the fast integer code to the last bit. Impulses, waves and
 * painted lines with known answers are compared within tolerances. Line vectors hold twice the
 * angle of the line, and pixel (x, y) of a half-size result stands for (2x, 2y) of the image.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "base/numeric.h"
#include "capture/veins/direction_field.h"
#include "capture/veins/directional_top_hat.h"
#include "capture/veins/line_map.h"
#include "capture/veins/map_filters.h"
#include "support/painting.h"
#include "support/random.h"

namespace kel {
namespace {

// A double, so that dividing fixed-point samples by it keeps their fraction.
constexpr double kUnit = 1 << kSmoothedFractionBits;

using test::Paint;

Box Whole(const Image& image) { return {0, 0, image.Width(), image.Height()}; }

// A line through (48, 40) on grey 128, dark for a positive depth.
Image PaintLine(double angle, double depth) {
  return Paint({96, 80}, [=](int x, int y) {
    // Signed distance from the line, which is y - 40 at angle 0. The profile is a Gaussian with a
    // standard deviation of 3 pixels, so depth 12 gives grey 116 on the line.
    const double across = (y - 40) * std::cos(angle) - (x - 48) * std::sin(angle);
    return 128 - depth * std::exp(-Square(across / 3) / 2);
  });
}

// Between the direction of a line vector and an angle, in degrees.
double AngleError(LineVector line, double angle) {
  // The remainder by π folds the difference into -90 to 90 degrees, because a line has no sense of
  // direction: 89 against -89 differs by 178, which folds to 2.
  return std::abs(std::remainder(std::atan2(line.s, line.c) / 2 - angle, kPi)) * 180 / kPi;
}

TEST(RecursiveSmooth, ImpulseResponseIsWithinHalfAPercentOfAGaussian) {
  constexpr double kSigma = 4;
  const double peak = 1 / (kSigma * std::sqrt(2 * kPi));
  // Smoothing along a line of constant grey leaves it as it is, so a cut across it shows the
  // response in one dimension.
  const Image row = Paint({101, 101}, [](int, int y) { return y == 50 ? 255 : 0; });
  const Image column = Paint({101, 101}, [](int x, int) { return x == 50 ? 255 : 0; });
  const auto down = RecursiveSmooth(row, Whole(row));
  const auto across = RecursiveSmooth(column, Whole(column));
  for (int i = 0; i < 101; ++i) {
    const double gaussian = peak * std::exp(-Square((i - 50) / kSigma) / 2);
    EXPECT_NEAR(down(50, i) / kUnit / 255, gaussian, 0.005 * peak) << i;
    EXPECT_NEAR(across(i, 50) / kUnit / 255, gaussian, 0.005 * peak) << i;
  }
}

// One line at a time, in 64 bits.
void SmoothLine(std::vector<int64_t>& line) {
  // The second pass runs backwards over the output of the first, which cancels the lag of the
  // one-sided recurrence. Two reversals restore the order of the samples.
  for (int pass = 0; pass < 2; ++pass) {
    std::array<int64_t, 5> h{};
    // The history starts as if the first sample had gone on for ever before the line, so a
    // constant line stays constant.
    h.fill(line.front());
    for (int64_t& v : line) {
      // The weights add up to 1024, so the shift by 10 leaves a gain of 1, and 512 rounds to
      // nearest. At full grey the largest product, 255 × 4096 × 5027, is about 5.3 billion and
      // needs more than 32 bits.
      v = (10 * v + 3512 * h[0] - 5027 * h[1] + 3751 * h[2] - 1458 * h[3] + 236 * h[4] + 512) >> 10;
      h = {v, h[0], h[1], h[2], h[3]};
    }
    std::ranges::reverse(line);
  }
}

TEST(RecursiveSmooth, EqualsTheRecurrenceInWideArithmetic) {
  test::Random random(1);
  const Image image = Paint({47, 41}, [&](int x, int) { return x > 20 || random.Chance(0.5) ? 255 : 0; });
  // The last two boxes are a single column and a single row, where one direction has just one
  // sample to smooth.
  for (const Box box : {Box{3, 2, 41, 37}, Box{5, 5, 1, 9}, Box{5, 5, 9, 1}}) {
    std::vector<std::vector<int64_t>> rows(box.height);
    for (int x = 0; x < box.width; ++x) {
      std::vector<int64_t> column(box.height);
      // Columns go before rows, which matters to the last bit because every step rounds. The
      // reference reads nothing outside the box, so the box's own edge samples start the
      // recurrence.
      for (int y = 0; y < box.height; ++y) column[y] = image(box.x + x, box.y + y) * 4096;
      SmoothLine(column);
      for (int y = 0; y < box.height; ++y) rows[y].push_back(column[y]);
    }
    const auto smoothed = RecursiveSmooth(image, box);
    for (int y = 0; y < box.height; ++y) {
      SmoothLine(rows[y]);
      EXPECT_TRUE(std::ranges::equal(smoothed.Row(y), rows[y])) << y;
    }
  }
}

TEST(SecondDerivatives, EachKernelHasItsGainOnAWave) {
  // Smoothing scales a plane wave of frequency (u, v) by exp(-σ²(u² + v²) / 2); (48, 48) is a trough.
  constexpr double kU = 0.12;
  constexpr double kV = 0.08;
  const Image image =
      Paint({96, 96}, [](int x, int y) { return 128 - 120 * std::cos(kU * (x - 48) + kV * (y - 48)); });
  // With σ = 4, σ² / 2 is 8. At the trough each second derivative is this amplitude times two
  // frequencies, and dividing by them leaves the gain of the kernel.
  const double amplitude = 120 * std::exp(-8 * (kU * kU + kV * kV));
  const auto half = [&](DerivativeVariant variant) {
    return CalcSecondDerivativesHalf(image, Whole(image), variant);
  };
  const auto expectGains = [&](FixedHessian fixed, double axisGain, double mixedGain) {
    const Hessian h = FixedToDouble(fixed);
    EXPECT_NEAR(h.xx / (amplitude * kU * kU), axisGain, 0.04 * axisGain);
    EXPECT_NEAR(h.yy / (amplitude * kV * kV), axisGain, 0.04 * axisGain);
    EXPECT_NEAR(h.xy / (amplitude * kU * kV), mixedGain, 0.04 * mixedGain);
  };
  expectGains(CalcSecondDerivatives(image, Whole(image))(48, 48), 1, 1);
  const auto narrow = half(ToDerivativeVariant(7));
  const auto wide = half(ToDerivativeVariant(1));
  expectGains(narrow(24, 24), 1, 1);
  // The gains follow from the weights: (4 + 1 + 1 + 4) / 2 is 5 along an axis, and (16 + 4) / 8 is
  // 2.5 for the mixed term.
  expectGains(wide(24, 24), 5, 2.5);
  expectGains(half(ToDerivativeVariant(2))(24, 24), 2.5, 1.25);

  // The half grid is 48 × 48, so the wide kernel works from 3 to 48 - 4 = 44 and gives way to the
  // narrow one at 2 and 45.
  EXPECT_EQ(wide(0, 24), FixedHessian{});
  EXPECT_EQ(wide(2, 24), narrow(2, 24));
  EXPECT_NE(wide(3, 24), narrow(3, 24));
  EXPECT_NE(wide(24, 44), narrow(24, 44));
  EXPECT_EQ(wide(24, 45), narrow(24, 45));
}

// The half-size differences by their formulas on the smoothed image: the wide kernel at least 3 pixels from
// each border of the half grid, the narrow one closer, 0 on the border.
FixedHessian HalfDifferencesByFormula(const Plane<int32_t>& s, Size half, int x, int y,
                                      DerivativeVariant variant) {
  if (x == 0 || y == 0 || x == half.width - 1 || y == half.height - 1) return {};
  const int cx = 2 * x;
  const int cy = 2 * y;
  const auto at = [&](int dx, int dy) { return s(cx + dx, cy + dy); };
  // Both limits can hold only from a half size of 7, where x = 3 is the one column that meets
  // them.
  const bool wide = variant != DerivativeVariant::kNarrow && x >= 3 && y >= 3 && x <= half.width - 4 &&
                    y <= half.height - 4;
  if (!wide) {
    // The differences are summed before the shift, and shifting a negative sum rounds down: -1 >>
    // 2 is -1, where a division would give 0.
    return {at(-1, 0) - 2 * at(0, 0) + at(1, 0), (at(1, 1) - at(-1, 1) + at(-1, -1) - at(1, -1)) >> 2,
            at(0, -1) - 2 * at(0, 0) + at(0, 1)};
  }
  const int halved = variant == DerivativeVariant::kWideHalved ? 1 : 0;
  return {(at(-2, 0) + at(-1, 0) - 4 * at(0, 0) + at(1, 0) + at(2, 0)) >> halved,
          (at(2, 2) - at(-2, 2) - at(2, -2) + at(-2, -2) + at(1, 1) - at(-1, 1) - at(1, -1) + at(-1, -1)) >>
              (3 + halved),
          (at(0, -2) + at(0, -1) - 4 * at(0, 0) + at(0, 1) + at(0, 2)) >> halved};
}

TEST(SecondDerivatives, HalfSizeKernelsFollowTheirFormulasAtEverySize) {
  test::Random random(4);
  const Image image = Paint({40, 40}, [&](int, int) { return random.Int(0, 255); });
  for (int width = 1; width <= 19; ++width) {
    // The sizes around 14 matter most, as its half, 7, is the first with room for the wide kernel.
    // Odd sizes drop their last column or row, and width 1 gives an empty half grid.
    for (const int height : {1, 2, 5, 6, 7, 8, 13, 14, 15}) {
      const Box box{3, 2, width, height};
      const Plane<int32_t> smoothed = RecursiveSmooth(image, box);
      const Size half{width / 2, height / 2};
      for (const auto variant :
           {DerivativeVariant::kNarrow, DerivativeVariant::kWide, DerivativeVariant::kWideHalved}) {
        const auto derivatives = CalcSecondDerivativesHalf(image, box, variant);
        ASSERT_EQ(derivatives.GetSize(), half);
        for (int y = 0; y < half.height; ++y) {
          for (int x = 0; x < half.width; ++x) {
            EXPECT_EQ(derivatives(x, y), HalfDifferencesByFormula(smoothed, half, x, y, variant))
                << width << " x " << height << ", variant " << static_cast<int>(variant) << " at " << x
                << ", " << y;
          }
        }
      }
    }
  }
}

// A run is a stretch above the sample before it. Four samples are flattened to that sample and
// five stay. In the third case the run is long enough, but its peak is cut to 10, the smallest of
// its five samples.
TEST(TopHat, FlattensNarrowRunsOnly) {
  const struct {
    Bytes in;
    Bytes out;
  } cases[] = {
      {{9, 3, 50, 60, 70, 40, 2, 2}, {9, 3, 3, 3, 3, 3, 2, 2}},
      {{3, 50, 50, 50, 50, 50, 3, 3}, {3, 50, 50, 50, 50, 50, 3, 3}},
      {{0, 10, 20, 90, 20, 10, 0, 0}, {0, 10, 10, 10, 10, 10, 0, 0}},
      // Unlike an opening, the fourth output passes over the 10 that the second one has used.
      {{0, 90, 90, 90, 10, 90, 90, 90, 90, 0}, {0, 10, 10, 90, 90, 90, 90, 90, 90, 0}},
      // A run that the end cuts off looks into the padding.
      {{5, 5, 5, 80, 90}, {5, 5, 5, 80, 90}},
  };
  for (const auto& [in, out] : cases) {
    Bytes padded = in;
    padded.resize(in.size() + kTopHatWindow, 255);
    RemoveNarrowRuns(padded);
    padded.resize(in.size());
    EXPECT_EQ(padded, out);
  }
}

// The run filter by its rule, reading the input and writing a copy. The last `kTopHatWindow` samples are the
// padding.
Bytes RemoveNarrowRunsByRule(const Bytes& in) {
  constexpr int kWindow = kTopHatWindow;
  const int end = static_cast<int>(in.size()) - kWindow;
  // The smallest sample above the floor, or the plain minimum if none is above it. With floor 10,
  // {90, 10, 90, 90, 90} gives 90.
  const auto smallestAbove = [&](int from, int floor) {
    const auto window = std::span(in).subspan(from, kWindow);
    int smallest = *std::ranges::min_element(window);
    for (const int sample : window)
      smallest = sample > floor && (smallest <= floor || sample < smallest) ? sample : smallest;
    return static_cast<uint8_t>(smallest);
  };
  Bytes out = in;
  // Stopping at p + 1 < end keeps the furthest read, in[p + kWindow], inside the padding.
  for (int p = 0; p + 1 < end;) {
    if (in[p + 1] <= in[p]) {
      ++p;
      continue;
    }
    int q = p + 2;
    while (q <= p + kWindow && in[q] > in[p]) ++q;
    // The run is back at or below its starting level within the window, so it is narrow and takes
    // that level: 3, 50, 60, 70, 40, 2 becomes 3, 3, 3, 3, 3, 2.
    if (q <= p + kWindow) {
      std::fill(&out[p + 1], &out[q], in[p]);
      p = q;
      continue;
    }
    out[p + 1] = smallestAbove(p + 1, in[p]);
    int r = p + 2;
    // A wide run goes on while the sample entering the window exceeds the last output. The floor
    // is the output two places back, so a dip serves for two outputs at most before the level
    // rises past it.
    while (r < end && in[r + kWindow - 1] > out[r - 1]) {
      out[r] = smallestAbove(r, out[r - 2]);
      ++r;
    }
    // The rest of the window takes the last output, and the scan resumes at the sample that ended
    // the run.
    if (r < end) std::fill(&out[r], &out[r + kWindow - 1], out[r - 1]);
    p = r < end ? r + kWindow - 1 : r;
  }
  return out;
}

TEST(TopHat, FlattensRunsByTheRuleAcrossLongQuietStretches) {
  test::Random random(3);
  for (int trial = 0; trial < 200; ++trial) {
    // Stretches of zeros, falling ramps, plateaus and noise, so that rises fall anywhere in and after the
    // stretches that hold none.
    Bytes in;
    while (in.size() < 400) {
      const int length = random.Int(0, 40);
      const int kind = random.Int(0, 3);
      const int level = random.Int(0, 255);
      for (int i = 0; i < length; ++i) {
        const int sample = kind == 0   ? 0
                           : kind == 1 ? std::max(level - 7 * i, 0)
                           : kind == 2 ? level
                                       : random.Byte();
        in.push_back(static_cast<uint8_t>(sample));
      }
    }
    in.resize(in.size() + kTopHatWindow, 255);
    Bytes filtered = in;
    RemoveNarrowRuns(filtered);
    const auto expected = RemoveNarrowRunsByRule(in);
    ASSERT_TRUE(std::equal(filtered.begin(), filtered.end() - kTopHatWindow, expected.begin())) << trial;
  }
}

// Every pixel's place in each of the twelve planes, straight from the shears.
Image TopHatByIndex(const Image& map) {
  const int w = map.Width();
  const int h = map.Height();
  // The remainder of a negative value is negative in C++, hence the added modulus: -3 in 17 gives
  // 14.
  const auto wrap = [](int value, int modulus) { return (value % modulus + modulus) % modulus; };
  const auto places = [&](int x, int y) {
    // Row planes keep the image's layout and shift y by a share of x. Column planes are
    // transposed, h samples to a line, and shift x by a share of y. Pixels along the matching
    // slope thus become neighbours in the sequence.
    const auto row = [&](int d) { return wrap(y + d, h) * w + x; };
    const auto column = [&](int d) { return wrap(x + d, w) * h + y; };
    std::array at = {row(0),    row(x / 4),       row(x / 2),       row(x),  column(y / 2), column(y / 4),
                     column(0), column(-(y / 4)), column(-(y / 2)), row(-x), row(-(x / 2)), row(-(x / 4))};
    for (int plane = 0; plane < 12; ++plane) at[plane] += plane * w * h;
    return at;
  };
  Bytes sequence(12 * w * h + kTopHatWindow, 255);
  for (int i = 0; i < w * h; ++i) {
    // Each shear only permutes the pixels of a plane, so every sample before the padding is
    // written exactly once.
    for (const int at : places(i % w, i / w)) sequence[at] = map.Pixels()[i];
  }
  sequence[12 * w * h - 1] = 255;
  RemoveNarrowRuns(sequence);
  return Paint(map.GetSize(), [&](int x, int y) {
    int removed = 0;
    for (const int at : places(x, y)) removed += map(x, y) - sequence[at];
    return removed;
  });
}

TEST(TopHat, SumsTheTwelveShearedPlanes) {
  test::Random random(2);
  for (const Size size : {Size{31, 17}, Size{9, 40}, Size{2, 2}}) {
    const Image map = Paint(size, [&](int, int) { return random.Int(0, 30); });
    EXPECT_EQ(DirectionalTopHat(map), TopHatByIndex(map));
  }
}

TEST(MapFilters, ThresholdComesFromTheErodedMask) {
  // The erosion leaves 10 × 10 pixels of the values 101 to 200. The 66th is 166, and 0.92 of it 153.
  const Image mask({24, 24}, kMaskSet);
  Image map = Paint({24, 24}, [](int x, int y) {
    return x >= 7 && x < 17 && y >= 7 && y < 17 ? 101 + (y - 7) * 10 + (x - 7) : 1;
  });
  // Both pixels lie outside the eroded mask and have no say in the threshold, yet it applies to
  // them: 153 stays and 152 goes.
  map(0, 0) = 153;
  map(1, 0) = 152;
  const Image kept = ThresholdByPercentile(map, mask);
  EXPECT_EQ(kept(0, 0), 153);
  EXPECT_EQ(std::ranges::count(kept.Pixels(), 0), 24 * 24 - 48 - 1);

  // Without any value to count, only what is nearly saturated stays.
  map(0, 0) = 235;
  map(1, 0) = 234;
  const Image strongest = ThresholdByPercentile(map, Image({24, 24}));
  EXPECT_EQ(strongest(0, 0), 235);
  EXPECT_EQ(strongest(1, 0), 0);
}

TEST(MapFilters, SmoothingAndSharpeningSeeZerosOutside) {
  Image corner({3, 2});
  corner(0, 0) = 100;
  const Image smoothed = SmoothBinomial3(corner);
  // The weights are 4, 2 and 1 sixteenths: 100 gives 25, 12.5 rounded to 13, and 6.25 rounded to
  // 6.
  EXPECT_TRUE(std::ranges::equal(smoothed.Pixels(), std::array{25, 13, 0, 13, 6, 0}));
  // Eight times the centre less its eight neighbours, held at 0: 8 × 25 - 32 = 168, 8 × 13 - 44 =
  // 60, and 8 × 6 - 51 falls below 0.
  EXPECT_TRUE(std::ranges::equal(SharpenCentre3(smoothed).Pixels(), std::array{168, 60, 0, 60, 0, 0}));
}

TEST(LineFilters, FindDarkLinesOfEveryDirectionAndNoBrightOnes) {
  ErrorRecord error;
  // Twelve directions cover the half turn once, as -90 would repeat 90.
  for (int degrees = -75; degrees <= 90; degrees += 15) {
    SCOPED_TRACE(degrees);
    const double angle = degrees * kPi / 180;
    const Image dark = PaintLine(angle, 12);
    const Image bright = PaintLine(angle, -12);
    const Box box = Whole(dark);

    const LineVector full = (*CalcHessianDirection(dark, box, {}, 4, error))(48, 40);
    const auto map = ExtractHalfScaleLineMap(dark, box, {}, 4, DerivativeVariant::kNarrow, error);
    ASSERT_TRUE(full.IsLine() && (*map)(24, 20).IsLine());
    EXPECT_LT(AngleError(full, angle), 3);
    EXPECT_LT(AngleError((*map)(24, 20), angle), 3);
    EXPECT_FALSE((*CalcHessianDirection(bright, box, {}, 4, error))(48, 40).IsLine());

    const auto eigen = CalcHessianEigen(bright, box, {}, 4, error);
    // The bright line is the dark one mirrored about grey 128, so its eigenvalue has the same size
    // and the opposite sign.
    EXPECT_NEAR(eigen->eigenvalue(48, 40), -std::sqrt(full.SquaredStrength()), 0.02);
    EXPECT_NEAR(std::remainder(eigen->angle(48, 40) - angle, kPi), 0, 0.05);
  }
}

TEST(LineFilters, KeepToRectangleAndMask) {
  ErrorRecord error;
  const Image image = PaintLine(0, 12);
  Image mask({48, 40}, kMaskSet);
  mask(24, 20) = 0;
  // The odd corner and the far sides beyond the image try the layout of the derivatives.
  const auto map =
      ExtractHalfScaleLineMap(image, {33, 13, 200, 200}, mask, 4, DerivativeVariant::kWide, error);
  // The rectangle starts at x = 33, which the half grid rounds down to 16. Pixel 24 is inside it
  // but cleared in the mask.
  EXPECT_FALSE((*map)(15, 20).IsLine());
  EXPECT_TRUE((*map)(16, 20).IsLine());
  EXPECT_FALSE((*map)(24, 20).IsLine());

  // A rectangle starting at the image's width of 96 holds no pixel. The two filters refuse it with
  // different error codes.
  EXPECT_FALSE(ExtractHalfScaleLineMap(image, {96, 0, 5, 5}, mask, 4, DerivativeVariant::kWide, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNotPossible);
  EXPECT_FALSE(CalcHessianDirection(image, {96, 0, 5, 5}, {}, 4, error));
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kInvalidArgument);
}

}  // namespace
}  // namespace kel
