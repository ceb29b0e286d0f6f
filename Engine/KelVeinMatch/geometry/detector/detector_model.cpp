/*
 * Turns the stored bytes of a detector model into a `DetectorModel`, or into nothing if any field
 * is missing or out of range. The order of the reads is the stored layout, so moving one changes
 * the meaning of all that follow. Failure is remembered in `FieldReader` and not checked after
 * each field: later reads give their minimum, which keeps counts and loops bounded, and
 * `LoadDetectorModel` asks once at the end.
 */
#include "geometry/detector/detector_model.h"

#include <bit>
#include <limits>

#include "base/byte_stream.h"
#include "base/numeric.h"
#include "geometry/correction/cell_position_table.h"

namespace kel {
namespace {

constexpr double kMaxBandFraction = 2;
constexpr int kMaxWindowSide = 15;

/// Far beyond any grid, and small enough that no arithmetic on a template can overflow.
constexpr int kMaxCoordinate = std::numeric_limits<int16_t>::max();

/// Reads fields and remembers whether all were there and allowed. A field that was not reads as its minimum.
class FieldReader {
 public:
  explicit FieldReader(ByteView stored) : in_(stored) {}

  bool Valid() const { return valid_; }
  // Once false, `valid_` stays false, whatever later fields hold.
  void Require(bool condition) { valid_ = valid_ && condition; }
  bool AtEnd() const { return in_.Remaining() == 0; }

  int32_t Integer(int32_t min = std::numeric_limits<int32_t>::min(),
                  int32_t max = std::numeric_limits<int32_t>::max()) {
    return Within(Bits<int32_t>(), min, max);
  }
  bool Flag() { return Integer(0, 1) == 1; }
  // NaN fails both comparisons in `Within`, so it is refused like a value out of range.
  double Fraction(double max) { return Within(std::bit_cast<double>(Bits<uint64_t>()), 0.0, max); }
  float Finite() {
    constexpr float kLargest = std::numeric_limits<float>::max();
    return Within(std::bit_cast<float>(Bits<uint32_t>()), -kLargest, kLargest);
  }

 private:
  template <typename T>
  T Bits() {
    // A missing field is replaced by 0 here, but `Within` then returns the minimum because
    // `valid_` is already false.
    const auto bits = in_.Read<T>();
    Require(bits.has_value());
    return bits.value_or(0);
  }

  template <typename T>
  T Within(T value, T min, T max) {
    Require(value >= min && value <= max);
    return valid_ ? value : min;
  }

  ByteReader in_;
  bool valid_ = true;
};

void ReadSettings(FieldReader& in, DetectorModel& model) {
  model.type = static_cast<DetectorModelType>(in.Integer(0, 1));
  model.partCount = in.Integer(kBasicPartCount, kMaxPartCount);
  // The range alone would let 15 and 16 through. It still matters, since it keeps the loops below
  // within arrays of 17 even when this check fails.
  in.Require(model.partCount == kBasicPartCount || model.partCount == kMaxPartCount);
  model.subtractsAmbient = in.Flag();
  for (int32_t& threshold : model.cornerThresholds) threshold = in.Integer();
  for (int32_t& threshold : model.gradientThresholds) threshold = in.Integer();
  model.borderDistanceThreshold = in.Integer();
  for (Size& radii : std::span(model.searchRadii).first(model.partCount)) {
    // A braced list is evaluated from left to right, so the width is read before the height.
    // Function arguments would not guarantee that.
    radii = {in.Integer(0, kMaxSearchRadius), in.Integer(0, kMaxSearchRadius)};
  }
  for (BandFractions* band : {&model.bottomBand, &model.topBand, &model.leftBand, &model.rightBand}) {
    *band = {in.Fraction(kMaxBandFraction), in.Fraction(kMaxBandFraction)};
  }
  // At most the stored number of pairs, so that `DetectorModel::Kernels` stays within one group.
  model.kernelPairCount = in.Integer(1, kStoredKernelPairs);
  model.thumbGapReachOut = in.Fraction(1);
  model.thumbGapReachIn = in.Fraction(1);
}

ShapeTemplate ReadTemplate(FieldReader& in, int partCount) {
  ShapeTemplate shape;
  const auto points = std::span(shape.points).first(partCount);
  for (PixelPosition& point : points) {
    point = {in.Integer(-kMaxCoordinate, kMaxCoordinate), in.Integer(-kMaxCoordinate, kMaxCoordinate)};
  }
  const GridWindow others = BoundsOf(points.subspan(kThumbBase + 1));
  shape.bounds = BoundsOf(points);
  // Averages the edges with and without the thumb's base. If all parts span columns 2 to 20 and
  // the others 6 to 20, the edges become 4 and 20 and the centre 12, where the full bounds alone
  // would give 11.
  shape.centre = {((shape.bounds.left + others.left) / 2 + (shape.bounds.right + others.right) / 2) / 2,
                  shape.bounds.CentreY()};
  return shape;
}

void ReadTemplates(FieldReader& in, DetectorModel& model) {
  for (auto& sides : model.templates) {
    for (ShapeTemplate& shape : sides) shape = ReadTemplate(in, model.partCount);
  }
  // The same shapes follow for the fine grid, on which nothing is searched.
  for (size_t i = 0; i < kShapeCount * kThumbSides.size(); ++i) ReadTemplate(in, model.partCount);
}

DetectorGrid ReadGrid(FieldReader& in) {
  const DetectorGrid grid{{in.Integer(1, kCellGrid.width), in.Integer(1, kCellGrid.height)},
                          {in.Integer(1, kMaxWindowSide), in.Integer(1, kMaxWindowSide)}};
  // An odd side gives the window a middle cell.
  in.Require(grid.window.width % 2 == 1 && grid.window.height % 2 == 1);
  return grid;
}

void ReadKernel(FieldReader& in, Patch& kernel) {
  // The two sizes are stored as floats. With the 49 coefficients they make up the 51 of
  // `kKernelRecordLength`.
  const Size size{Truncate(in.Finite()), Truncate(in.Finite())};
  in.Require(size == Size{kPatchSide, kPatchSide});
  for (float& coefficient : kernel) coefficient = in.Finite();
}

void ReadKernelBank(FieldReader& in, DetectorModel& model) {
  in.Require(in.Integer() == kKernelRecordLength);
  // Leaves before the bank is allocated if anything has failed so far.
  if (!in.Valid()) return;
  // 36 pairs for each part, so 504 for 14 parts and 612 for 17. They are read in the order in
  // which `DetectorModel::Kernels` computes its offsets.
  model.kernels.resize(kShapeCount * kThumbSides.size() * kStoredKernelPairs * model.partCount);
  for (Appearance& pair : model.kernels) {
    ReadKernel(in, pair.intensity);
    ReadKernel(in, pair.gradient);
  }
}

}  // namespace

std::optional<DetectorModel> LoadDetectorModel(ByteView stored) {
  FieldReader in(stored);
  DetectorModel model;
  ReadSettings(in, model);
  const bool hasKernels = in.Flag();
  ReadTemplates(in, model);
  model.searchGrid = ReadGrid(in);
  model.fineGrid = ReadGrid(in);
  if (hasKernels) ReadKernelBank(in, model);
  // A model of another size was made for another layout, even when its first bytes happen to fit this one.
  in.Require(in.AtEnd());
  if (!in.Valid()) return std::nullopt;
  return model;
}

}  // namespace kel
