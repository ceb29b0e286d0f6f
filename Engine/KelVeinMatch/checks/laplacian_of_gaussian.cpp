#include "checks/laplacian_of_gaussian.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/numeric.h"

namespace kel {
namespace {

/// With g the Gaussian and q = k² · g, each normalised to sum 1, the Gaussian's second derivative is
/// (q − g) / σ². The Laplacian's kernel is therefore [(q − 2g)(x) · g(y) + g(x) · q(y)] / σ².
struct Tap {
  double g = 0;
  double q = 0;
};

EngineVector<Tap> MakeTaps(double sigma, int radius) {
  EngineVector<Tap> taps(2 * static_cast<size_t>(radius) + 1);
  const auto squaredOffset = [radius](size_t i) { return Square(static_cast<double>(i) - radius); };
  double sum = 0;
  for (size_t i = 0; i < taps.size(); ++i) {
    taps[i].g = std::exp(-squaredOffset(i) / (2 * Square(sigma)));
    sum += taps[i].g;
  }
  double variance = 0;
  for (size_t i = 0; i < taps.size(); ++i) {
    taps[i].g /= sum;
    taps[i].q = squaredOffset(i) * taps[i].g;
    variance += taps[i].q;
  }
  for (Tap& tap : taps) tap.q /= variance;
  return taps;
}

/// One row filtered down the columns with g and with q, its ends repeated `radius` times.
class FilteredRow {
 public:
  FilteredRow(int width, int radius)
      : radius_(radius), g_(width + 2 * static_cast<size_t>(radius)), q_(g_.size()) {}

  void FilterColumns(PlaneView<const double> image, int y, std::span<const Tap> taps) {
    std::ranges::fill(g_, 0.0);
    std::ranges::fill(q_, 0.0);
    int source = y - radius_;
    for (const Tap tap : taps) {
      const auto row = image.Row(std::clamp(source++, 0, image.Height() - 1));
      for (size_t x = 0; x < row.size(); ++x) {
        g_[radius_ + x] += tap.g * row[x];
        q_[radius_ + x] += tap.q * row[x];
      }
    }
    RepeatEnds(g_);
    RepeatEnds(q_);
  }

  /// Adds the filtering along the row to `out`.
  void FilterAcross(std::span<const Tap> taps, std::span<double> out) const {
    for (size_t k = 0; k < taps.size(); ++k) {
      const auto [g, q] = taps[k];
      for (size_t x = 0; x < out.size(); ++x) out[x] += (q - 2 * g) * g_[x + k] + g * q_[x + k];
    }
  }

 private:
  void RepeatEnds(std::span<double> row) const {
    std::ranges::fill(row.first(radius_), row[radius_]);
    std::ranges::fill(row.last(radius_), row[row.size() - radius_ - 1]);
  }

  int radius_;
  EngineVector<double> g_;
  EngineVector<double> q_;
};

}  // namespace

std::optional<Plane<double>> CalcLaplacianOfGaussian(ImageView image, double sigma) {
  constexpr double kSigmasCovered = 6;
  const int radius = Truncate(kSigmasCovered * sigma + 1);
  if (!(sigma > 0) || std::min(image.Width(), image.Height()) / 2 < radius) return std::nullopt;

  Plane<double> grey(image.GetSize());
  std::ranges::copy(image.Pixels(), grey.Pixels().begin());
  const EngineVector<Tap> taps = MakeTaps(sigma, radius);
  FilteredRow row(image.Width(), radius);
  Plane<double> response(image.GetSize());
  for (int y = 0; y < image.Height(); ++y) {
    row.FilterColumns(grey, y, taps);
    row.FilterAcross(taps, response.Row(y));
  }
  for (double& value : response.Pixels()) value /= Square(sigma);
  return response;
}

}  // namespace kel
