/*
 * Fits, tests and applies smooth deformations of point lists. A fit builds one linear system from
 * the control points, factorises it once and solves it twice, for the x and the y targets. The
 * warp carries its control points along, since its radial weights mean nothing without their
 * sources, and the inverse is a new fit of the same pairs exchanged. Applying a warp sums the
 * radial terms first, from kernel values cached by source point, then adds the affine part.
 */
#include "matching/radial_warp.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

// About the double-precision epsilon. It keeps a logarithm, a pivot and a quotient finite where
// they would otherwise meet zero.
constexpr double kTiny = 2.2204e-16;

/// Added to the kernel's diagonal, so that a warp passes near its control points rather than through them.
constexpr double kRegularisation = 256.0;

/// What the affine part of a plausible warp keeps to.
constexpr double kMinDeterminant = 0.7;
constexpr double kMaxDeterminant = 1.3;
constexpr double kMinAxisRatio = 0.75;
constexpr double kMaxShear = 0.15;

/// The squared distances whose logarithm is fixed here instead of left to the run-time library.
struct FixedLogarithm {
  int squaredDistance;
  double logarithm;
};
constexpr std::array<FixedLogarithm, 14> kFixedLogarithms = {{
    {2009, 7.605392364814935},
    {7285, 8.893572718629306},
    {8984, 9.10320049641828},
    {9170, 9.123692565250511},
    {11448, 9.345570321236286},
    {19143, 9.859692392536457},
    {26333, 10.178578184473086},
    {28886, 10.271112327661113},
    {34787, 10.456999032752055},
    {37281, 10.526239092474105},
    {37627, 10.535477156784617},
    {38214, 10.55095721959942},
    {38756, 10.565040861504896},
    {39133, 10.574721379784181},
}};

// For coinciding points the added epsilon makes this 0 times a finite logarithm, hence 0 and not
// NaN. Points 28 and 35 pixels apart on the two axes give 784 + 1225 = 2009 and so take their
// logarithm from the table.
double Kernel(Vec2 a, Vec2 b) {
  const double squared = SquaredNorm(a - b);
  const auto fixed = std::ranges::find(kFixedLogarithms, Truncate(squared), &FixedLogarithm::squaredDistance);
  return squared * (fixed != kFixedLogarithms.end() ? fixed->logarithm : std::log(squared + kTiny));
}

using Column = RadialWarp::Coefficients;
using Matrix = std::array<Column, std::tuple_size_v<Column>>;

double Dot(const Column& a, const Column& b, size_t count) {
  double sum = 0;
  for (size_t k = 0; k < count; ++k) sum += a[k] * b[k];
  return sum;
}

/// The symmetric thin-plate system L = (K + λI, P; Pᵀ, 0), solved through its normal equations.
class WarpSystem {
 public:
  // Only the first size_ rows and columns are used. The lower right 3 × 3 block keeps its initial
  // zeros.
  explicit WarpSystem(std::span<const ControlPoint> points) : size_(points.size() + 3) {
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) l_[i][j] = l_[j][i] = Kernel(points[i].source, points[j].source);
      // A point's kernel with itself is 0, so the diagonal holds the regularisation alone.
      l_[i][i] = kRegularisation;
      l_[i][n] = l_[n][i] = 1;
      l_[i][n + 1] = l_[n + 1][i] = points[i].source.x;
      l_[i][n + 2] = l_[n + 2][i] = points[i].source.y;
    }
  }

  /// Finds the Cholesky factor G of LᵀL = G Gᵀ.
  Status Factorise() {
    for (size_t j = 0; j < size_; ++j) {
      const double diagonal = Dot(l_[j], l_[j], size_);
      // The negated comparison stops NaN as well as an all-zero column.
      if (!(diagonal > 0)) return kFailed;
      const double pivot = diagonal - Dot(g_[j], g_[j], j);
      g_[j][j] = pivot > 0 ? std::sqrt(pivot) : kTiny;
      for (size_t i = j + 1; i < size_; ++i) {
        g_[i][j] = (Dot(l_[i], l_[j], size_) - Dot(g_[i], g_[j], j)) / g_[j][j];
      }
    }
    return kOk;
  }

  /// The coefficients for one axis. Where the system is singular, as it is for control points on one line,
  /// the tiny pivots leave them as rounding makes them; the plausibility test rejects such a warp.
  Column Solve(const Column& targets) const {
    Column c{};
    // Forward substitution for G z = Lᵀ targets; as L is symmetric, its row i serves as row i of
    // Lᵀ. The next loop solves Gᵀ c = z in place from the last entry up, so each c[k] it reads is
    // already final.
    for (size_t i = 0; i < size_; ++i) c[i] = (Dot(l_[i], targets, size_) - Dot(g_[i], c, i)) / g_[i][i];
    for (size_t i = size_; i-- > 0;) {
      for (size_t k = i + 1; k < size_; ++k) c[i] -= g_[k][i] * c[k];
      c[i] /= g_[i][i];
    }
    return c;
  }

 private:
  size_t size_;
  Matrix l_{};
  Matrix g_{};
};

}  // namespace

// The constant comes first in the coefficients but last in each row of the transform. For the
// default warp n is 3, and entries 4, 5 and 3 give the rows 1, 0, 0 and 0, 1, 0.
AffineTransform RadialWarp::Affine() const {
  const int n = pointCount;
  return {xCoefs[n + 1], xCoefs[n + 2], xCoefs[n], yCoefs[n + 1], yCoefs[n + 2], yCoefs[n]};
}

RadialWarp RadialWarpFromAffine(const AffineTransform& pixel) {
  RadialWarp warp = {.xCoefs = {0, 0, 0, pixel[2], pixel[0], pixel[1]},
                     .yCoefs = {0, 0, 0, pixel[5], pixel[3], pixel[4]},
                     .seedFlag = true};
  // With zero weights these pairs do not affect the forward mapping, but FitInverseWarp needs them
  // to fit from.
  for (auto& [source, target] : std::span(warp.points).first(warp.pointCount)) {
    target = MapPointAffineExact({Truncate(source.x), Truncate(source.y)}, pixel);
  }
  return warp;
}

bool IsPlausibleWarp(const RadialWarp& warp) {
  const auto [a, b, tx, c, d, ty] = warp.Affine();
  const double determinant = a * d - b * c;
  // NaN fails this test, and so does a mirrored image, whose determinant is negative.
  if (!(determinant > kMinDeterminant && determinant < kMaxDeterminant)) return false;
  const double lengthX = std::sqrt(a * a + c * c);
  const double lengthY = std::sqrt(b * b + d * d);
  // A pure rotation has ratio 1 and shear 0. Perpendicular axes of lengths 0.8 and 1.2 pass the
  // determinant test with 0.96 but fail here, as 0.8 / 1.2 is about 0.67.
  return std::min(lengthX, lengthY) / (std::max(lengthX, lengthY) + kTiny) > kMinAxisRatio &&
         std::abs(a * b + c * d) / (lengthX + lengthY) < kMaxShear;
}

std::optional<RadialWarp> FitRadialWarp(std::span<const ControlPoint> points) {
  // More points than the coefficient arrays hold would overrun them; matching never keeps more.
  if (points.size() < kMinWarpPoints || points.size() > kMaxWarpPoints) return std::nullopt;
  WarpSystem system(points);
  if (!system.Factorise()) return std::nullopt;
  // Entries past the points must stay zero, as the right-hand side of the three side conditions on
  // the weights.
  Column targetsX{};
  Column targetsY{};
  for (size_t i = 0; i < points.size(); ++i) {
    targetsX[i] = points[i].target.x;
    targetsY[i] = points[i].target.y;
  }
  RadialWarp warp = {.xCoefs = system.Solve(targetsX),
                     .yCoefs = system.Solve(targetsY),
                     .pointCount = static_cast<int>(points.size())};
  std::ranges::copy(points, warp.points.begin());
  return warp;
}

RadialWarp FitInverseWarp(const RadialWarp& warp) {
  auto points = warp.points;
  for (auto& [source, target] : points) std::swap(source, target);
  return FitRadialWarp(std::span(points).first(warp.pointCount)).value_or(RadialWarp{});
}

EngineVector<Point> PointWarper::Apply(const RadialWarp& warp) {
  EngineVector<Vec2> bends(points_.size());
  for (int k = 0; k < warp.pointCount; ++k) {
    const Vec2 weight = {warp.xCoefs[k], warp.yCoefs[k]};
    // A warp made from an affine transform has only zero weights and so needs no kernel values.
    if (weight == Vec2{}) continue;
    // The span points into the cache, so it is used up before another call can add a column.
    const auto kernel = KernelValues(warp.points[k].source);
    for (size_t i = 0; i < kernel.size(); ++i) {
      bends[i].x += weight.x * kernel[i];
      bends[i].y += weight.y * kernel[i];
    }
  }
  const auto [a, b, tx, c, d, ty] = warp.Affine();
  EngineVector<Point> warped = points_;
  auto bend = bends.begin();
  for (Point& p : warped) {
    // Both coordinates are computed before p is overwritten, so the second still reads the old
    // p.x.
    p = {Truncate<uint8_t>(bend->x + tx + a * p.x + b * p.y + 0.5),
         Truncate<uint8_t>(bend->y + ty + c * p.x + d * p.y + 0.5)};
    ++bend;
  }
  return warped;
}

std::span<const double> PointWarper::KernelValues(Vec2 source) {
  const auto known = std::ranges::find(columns_, source, &KernelColumn::source);
  if (known != columns_.end()) return known->values;
  EngineVector<double> values(points_.size());
  std::ranges::transform(points_, values.begin(), [&](Point p) { return Kernel(ToReal(p), source); });
  columns_.push_back({source, std::move(values)});
  return columns_.back().values;
}

EngineVector<Point> ApplyRadialWarp(const RadialWarp& warp, EngineVector<Point> points) {
  return PointWarper(std::move(points)).Apply(warp);
}

}  // namespace kel
