/*
 * Measures labelled regions on an undistorted grid without resampling the image. One pass over the
 * labels finds each region's box, and two of its corners are undistorted to give a box on the
 * grid. Each grid point in that box is then sent forward through the lens, and the label's
 * bilinear coverage there becomes its weight in the moment sums. Rings are added around the box
 * until one no longer touches the label.
 */
#include "geometry/beams/blob_moments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "base/numeric.h"
#include "geometry/camera/lens.h"

namespace kel {
namespace {

/// A rectangle with its bounds included.
struct Extent {
  int left;
  int top;
  int right;
  int bottom;
};

bool IsBlank(std::span<const uint8_t> row) {
  uint8_t any = 0;
  for (const uint8_t label : row) any |= label;  // Without an early exit this runs on whole vectors.
  return any == 0;
}

EngineVector<Extent> FindLabelExtents(ImageView labels, int labelCount) {
  // The bounds start inverted, so the first pixel of a label sets them all, and a label that never
  // occurs keeps left greater than right.
  EngineVector<Extent> extents(labelCount, {labels.Width(), labels.Height(), -1, -1});
  for (int y = 0; y < labels.Height(); ++y) {
    if (IsBlank(labels.Row(y))) continue;
    for (int x = 0; x < labels.Width(); ++x) {
      const int label = labels(x, y);
      // Labels at or above the count are ignored, which also keeps the index within the vector.
      if (label == 0 || label >= labelCount) continue;
      Extent& extent = extents[label];
      // Rows are visited from top to bottom, so the current row is always the lowest so far.
      extent = {std::min(extent.left, x), std::min(extent.top, y), std::max(extent.right, x), y};
    }
  }
  return extents;
}

/// The same extent on the undistorted grid, whose pixels are ideal points plus the principal point.
std::optional<Extent> UndistortExtent(const Extent& extent, Size spotSize, const CameraModel& camera,
                                      const RadiusLimits& limits) {
  const auto toGrid = [&](int x, int y) -> std::optional<Vec2> {
    const auto ideal = TryUndistortPoint(ToCameraImage(PixelPoint(x, y), spotSize, camera), limits, camera);
    if (!ideal) return std::nullopt;
    // Adding the principal point turns an ideal point into a grid position; Add() subtracts it
    // again. The two must stay in step.
    const Vec2 onGrid = *ideal + camera.PrincipalPoint();
    // The negated test also refuses NaN, so the conversion to int below stays in range and the
    // loops over the box stay bounded.
    if (!(std::abs(onGrid.x) < kMaxIdealOffset && std::abs(onGrid.y) < kMaxIdealOffset)) return std::nullopt;
    return onGrid;
  };
  const auto a = toGrid(extent.left, extent.top);
  const auto b = toGrid(extent.right, extent.bottom);
  if (!a || !b) return std::nullopt;
  // The lens can swap the corners of a thin region.
  return Extent{Truncate(std::min(a->x, b->x) + 0.5), Truncate(std::min(a->y, b->y) + 0.5),
                Truncate(std::max(a->x, b->x) + 0.5), Truncate(std::max(a->y, b->y) + 0.5)};
}

/// Sums one label over points of the undistorted grid, each weighted by how much of it the label covers.
class MomentSums {
 public:
  MomentSums(ImageView labels, int label, const CameraModel& camera)
      : labels_(labels), label_(label), camera_(camera) {}

  void AddArea(const Extent& area) {
    for (int y = area.top; y <= area.bottom; ++y) {
      for (int x = area.left; x <= area.right; ++x) Add(x, y);
    }
  }

  // Goes clockwise around the border of `ring`, and tells whether the label reaches it.
  bool AddRing(const Extent& ring) {
    // Each side stops one point short of its end, so a corner is summed once: a 3 by 3 ring takes
    // 2 points from each side, 8 in all. The calls to Add() are never short-circuited, since they
    // do the summing as well as the test.
    bool reached = false;
    for (int x = ring.left; x < ring.right; ++x) reached |= Add(x, ring.top);
    for (int y = ring.top; y < ring.bottom; ++y) reached |= Add(ring.right, y);
    for (int x = ring.right; x > ring.left; --x) reached |= Add(x, ring.bottom);
    for (int y = ring.bottom; y > ring.top; --y) reached |= Add(ring.left, y);
    return reached;
  }

  BlobMoments Moments() const {
    // A label that covers no grid point gives zeros instead of a division by zero.
    if (weight_ <= 0) return {};
    const Vec2 mean = first_ / weight_;
    // Each central moment is the mean product less the product of the means. Points at x = 1, 2
    // and 3 with equal weight give 14/3 - 4 = 2/3. Only the variances are clamped against
    // rounding, as a covariance may be negative.
    return {.weight = weight_,
            .mean = mean,
            .varianceX = std::max(xx_ / weight_ - mean.x * mean.x, 0.0),
            .covariance = xy_ / weight_ - mean.x * mean.y,
            .varianceY = std::max(yy_ / weight_ - mean.y * mean.y, 0.0)};
  }

 private:
  // Shares the position among its four neighbouring pixels. At x = 2.25 on an exact row, column 2
  // counts 0.75 and column 3 counts 0.25, so a label that holds only column 2 covers 0.75.
  double Coverage(Vec2 position) const {
    // Positions up to one pixel outside still touch the border pixels. The test also stops NaN and
    // huge values before they are rounded to integers.
    const bool nearImage =
        position.x > -1 && position.y > -1 && position.x < labels_.Width() && position.y < labels_.Height();
    if (!nearImage) return 0;
    const int left = Floor(position.x);
    const int top = Floor(position.y);
    double coverage = 0;
    for (int y = top; y <= top + 1; ++y) {
      for (int x = left; x <= left + 1; ++x) {
        if (!labels_.Contains(x, y) || labels_(x, y) != label_) continue;
        coverage += (1 - std::abs(y - position.y)) * (1 - std::abs(x - position.x));
      }
    }
    return coverage;
  }

  bool Add(int x, int y) {
    const Vec2 ideal = PixelPoint(x, y) - camera_.PrincipalPoint();
    const double weight = Coverage(FromCameraImage(DistortPoint(ideal, camera_), labels_.GetSize(), camera_));
    if (weight <= 0) return false;
    const Vec2 weighted = weight * ideal;
    weight_ += weight;
    first_ = first_ + weighted;
    xx_ += weighted.x * ideal.x;
    xy_ += weighted.x * ideal.y;
    yy_ += weighted.y * ideal.y;
    return true;
  }

  ImageView labels_;
  int label_;
  // Held by reference, so the camera must outlive this object.
  const CameraModel& camera_;
  double weight_ = 0;
  Vec2 first_;
  double xx_ = 0;
  double xy_ = 0;
  double yy_ = 0;
};

/// Two corners do not bound a distorted region, so the box grows for as long as the label reaches its border.
BlobMoments MeasureBlob(ImageView labels, int label, const Extent& box, const CameraModel& camera) {
  MomentSums sums(labels, label, camera);
  sums.AddArea(box);
  // The box may grow on each side by its longer side in pixels: one that spans columns 5 to 14 and
  // fewer rows gets at most 10 rings.
  const int maxRings = std::max(box.right - box.left, box.bottom - box.top) + 1;
  for (int ring = 1; ring <= maxRings; ++ring) {
    // Rings lie outside everything summed before, so no point counts twice, and the ring that ends
    // the loop has added nothing.
    if (!sums.AddRing({box.left - ring, box.top - ring, box.right + ring, box.bottom + ring})) break;
  }
  return sums.Moments();
}

}  // namespace

std::optional<EngineVector<BlobMoments>> CalcBlobMoments(ImageView labels, int labelCount,
                                                         const CameraModel& camera) {
  const RadiusLimits limits = CalcUndistortLimits(camera.k1, camera.k2);
  const EngineVector<Extent> extents = FindLabelExtents(labels, labelCount);
  EngineVector<BlobMoments> moments(labelCount);
  for (int label = 1; label < labelCount; ++label) {
    const Extent& extent = extents[label];
    // Skips labels that never occurred as well as single pixels. A region one pixel high but
    // several wide is still measured.
    if (extent.left >= extent.right && extent.top >= extent.bottom) continue;
    const auto box = UndistortExtent(extent, labels.GetSize(), camera, limits);
    if (!box) return std::nullopt;
    moments[label] = MeasureBlob(labels, label, *box, camera);
  }
  return moments;
}

}  // namespace kel
