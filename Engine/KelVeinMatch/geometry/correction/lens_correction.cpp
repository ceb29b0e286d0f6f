#include "geometry/correction/lens_correction.h"

#include <cmath>
#include <cstdlib>

#include "base/numeric.h"
#include "geometry/correction/fixed_divisor.h"
#include "geometry/correction/working_grid.h"

namespace kel {
namespace {

constexpr SourceFile kFile{165};

constexpr int kCameraSideLimit = 924;
constexpr double kGridTermLimit = 0.25;  // Of the skew, and of the aspect around 1.
constexpr double kK1Limit = 0x1p-18;
constexpr double kK2Limit = 0x1p-35;
constexpr double kK1Scale = 0x1p33;
constexpr double kK2Scale = 0x1p50;

constexpr int kFactorBits = 16;
constexpr int kFactorOne = 1 << kFactorBits;
constexpr int kSquaredRadiusShift = 14;  // Leaves the squared radius in units of 16 pixels².
constexpr int kRadialTermShift = 13;
constexpr int64_t kOffsetLimit = 1 << 20;  // Far beyond any frame; keeps every product within 64 bits.

constexpr int kStepBits = 11;
constexpr double kStepLimit = 8;
constexpr double kEdgeBandLimit = 32;

constexpr int64_t ShiftRounded(int64_t value, int bits) {
  return (value + (int64_t{1} << (bits - 1))) >> bits;
}

bool IsInMiddleHalf(double centre, int side) {
  if (side < 1 || side >= kCameraSideLimit) return false;
  const int low = side / 4;
  const int high = side * 3 / 4;
  return centre > low && centre < high;
}

/// One axis of the correction; positions are in 1/32 pixel.
struct FixedAxis {
  int length;
  int cellCount;
  FixedDivisor scale;
  FixedDivisor twiceLength;
  int64_t origin;
  int64_t step;  // In 1/2048 pixel.
  int bandWidth;

  int32_t UndistortedPosition(int index) const {
    return static_cast<int32_t>(origin + ShiftRounded(index * step, kStepBits - kSubpixelBits));
  }

  /// trunc(p·c / L + 0.5) for the position p, the cell count c and the length L. That is the quotient of
  /// 2pc + L by 2L, truncated: while 2pc + L stays below 2³¹, the two roundings of the fraction move it by
  /// at most 2⁻⁵²·(2³⁰/L + 1), far less than 1/2L, and it is a whole number or at least 1/2L away from one.
  /// Farther out, where the fraction may also leave the range of an `int`, it is taken as it stands.
  int CellPosition(int32_t position) const {
    const int64_t numerator = int64_t{2} * position * cellCount + length;
    if (numerator > -FixedDivisor::kLimit && numerator < FixedDivisor::kLimit) {
      return static_cast<int>(twiceLength.Divide(numerator));
    }
    return Truncate(static_cast<double>(position) * cellCount / length + 0.5);
  }

  AxisPlace Place(int32_t position) const {
    return {.reduced = RoundSubpixels(static_cast<int>(scale.Divide(position))),
            .cell = RoundSubpixels(CellPosition(position)),
            .inEdgeBand = position < bandWidth || position > (length - 1) * kSubpixels - bandWidth};
  }
};

/// Nothing when the box reaches more than half a frame beyond the frame, or is reduced too much.
std::optional<FixedAxis> MakeFixedAxis(int length, int cellCount, int scale, int cropStart, int cropLength,
                                       int outputLength) {
  const double origin = static_cast<double>(cropStart) * scale;
  const double step = static_cast<double>(cropLength) * scale / outputLength;
  const double bandWidth = EdgeBandWidth(kWideEdgeBand, length, outputLength);
  const int lowestOrigin = -(length / 2);
  if (origin < lowestOrigin || (outputLength - 1) * step + origin >= 1.5 * length || step >= kStepLimit ||
      bandWidth >= kEdgeBandLimit) {
    return std::nullopt;
  }
  return FixedAxis{.length = length,
                   .cellCount = cellCount,
                   .scale = FixedDivisor(scale),
                   .twiceLength = FixedDivisor(int64_t{2} * length),
                   .origin = Round<int64_t>(origin * kSubpixels),
                   .step = Round<int64_t>(step * (1 << kStepBits)),
                   .bandWidth = Round(bandWidth * kSubpixels)};
}

/// Inline, because it runs for every pixel and handing back its result costs more than its arithmetic. It
/// writes `mapped` in place, since an optional result that goes through memory stalls the next load of it.
inline bool Distort(FixedPoint position, const FixedCameraModel& camera, FixedPoint& mapped) {
  const int64_t dx = int64_t{position.x} - camera.principalPoint.x;
  const int64_t dy = int64_t{position.y} - camera.principalPoint.y;
  if (std::abs(dx) > kOffsetLimit || std::abs(dy) > kOffsetLimit) return false;

  // change = (k1·ρ² + k2·ρ⁴)·2¹⁶ for the radius ρ in pixels.
  const int64_t squaredRadius =
      ShiftRounded(dx * dx, kSquaredRadiusShift) + ShiftRounded(dy * dy, kSquaredRadiusShift);
  const int64_t slope = ShiftRounded(camera.k2 * squaredRadius, kRadialTermShift) + camera.k1;
  const int64_t change = ShiftRounded(slope * squaredRadius, kRadialTermShift);
  if (std::abs(change) >= kFactorOne) return false;

  const int64_t x = dx + ShiftRounded(change * dx, kFactorBits);
  const int64_t y = dy + ShiftRounded(change * dy, kFactorBits);
  const int64_t shear = ShiftRounded(camera.aspectTerm * x + camera.skew * y, kFactorBits);
  mapped = {static_cast<int32_t>(camera.principalPoint.x + x + shear),
            static_cast<int32_t>(camera.principalPoint.y + y)};
  return true;
}

}  // namespace

std::optional<FixedCameraModel> MakeFixedCameraModel(const CameraModel& camera) {
  const bool fits = IsInMiddleHalf(camera.cx, camera.width) && IsInMiddleHalf(camera.cy, camera.height) &&
                    camera.focal > 0 && std::abs(camera.aspect - 1) < kGridTermLimit &&
                    std::abs(camera.skew) < kGridTermLimit && std::abs(camera.k1) < kK1Limit &&
                    std::abs(camera.k2) < kK2Limit;
  if (!fits) return std::nullopt;
  return FixedCameraModel{.width = camera.width,
                          .height = camera.height,
                          .principalPoint = {Round(camera.cx * kSubpixels), Round(camera.cy * kSubpixels)},
                          .focal = Round(camera.focal * kSubpixels),
                          .aspectTerm = Round((camera.aspect - 1) * kFactorOne),
                          .skew = Round(camera.skew * kFactorOne),
                          .k1 = Round(camera.k1 * kK1Scale),
                          .k2 = Round(camera.k2 * kK2Scale)};
}

std::optional<FixedPoint> MapFixedPoint(FixedPoint position, const FixedCameraModel& camera) {
  FixedPoint mapped;
  if (!Distort(position, camera, mapped)) return std::nullopt;
  return mapped;
}

std::optional<WorkingImages> CorrectImageGeometry(const CorrectionInput& input,
                                                  const DistanceResult& distance, CellPositionTable& cells,
                                                  ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!distance.surface) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  if (!CheckCorrectionInput(input, kFile, error)) return kFailed;

  const auto camera = MakeFixedCameraModel(distance.surface->camera);
  const auto columns = MakeFixedAxis(input.frame.Width(), kCellGrid.width, input.scale, input.crop.x,
                                     input.crop.width, input.output.width);
  const auto rows = MakeFixedAxis(input.frame.Height(), kCellGrid.height, input.scale, input.crop.y,
                                  input.crop.height, input.output.height);
  if (!camera || !columns || !rows) return Fail(kFile, ErrorCode::kStepFailed, error);

  WorkingGridWriter writer(input, cells);
  EngineVector<FixedPoint> sources(input.output.width);
  for (int y = 0; y < input.output.height; ++y) {
    for (int x = 0; x < input.output.width; ++x) {
      const FixedPoint position{columns->UndistortedPosition(x), rows->UndistortedPosition(y)};
      if (!Distort(position, *camera, sources[x])) return Fail(kFile, ErrorCode::kStepFailed, error);
    }
    for (int x = 0; x < input.output.width; ++x) {
      const FixedPoint source = sources[x];
      writer.Put(x, y, SampleFixed(input.frame, source, input.fadeWidth), columns->Place(source.x),
                 rows->Place(source.y));
    }
  }
  return writer.Finish();
}

}  // namespace kel
