#include "index/spectrum_features.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <span>

#include "base/fft.h"
#include "base/numeric.h"
#include "index/template_veins.h"

namespace kel {
namespace {

constexpr int kMinSide = 2;
constexpr int kGridSide = 256;
constexpr int kRadius = kGridSide / 2;
constexpr int kLastWedgeRing = 64;
constexpr int kWedges = std::tuple_size_v<decltype(SpectrumFeatures::wedges)>;
constexpr double kRingTotal = 10000;
constexpr double kWedgeTotal = 1000;

/// The whole number nearest to the square root of the index.
constexpr auto kRingOfSquaredRadius = [] {
  std::array<uint8_t, kRadius * kRadius + 1> rings{};
  int ring = 0;
  for (int squared = 0; squared <= kRadius * kRadius; ++squared) {
    if (squared > ring * (ring + 1)) ++ring;
    rings[squared] = static_cast<uint8_t>(ring);
  }
  return rings;
}();

/// The tangents of 7.5°, 22.5°, … 82.5°, where one wedge ends and the next begins.
constexpr std::array kWedgeBorders{0.13165249758739583, 0.41421356237309503, 0.7673269879789604,
                                   1.3032253728412055,  2.414213562373095,   7.595754112725151};

/// The direction of (dx, |dy|) to the nearest 15°, with 180° counted as 0°.
int WedgeOf(int dx, int dy) {
  const auto fromAxis = static_cast<int>(std::ranges::count_if(
      kWedgeBorders, [&](double tangent) { return std::abs(dy) > tangent * std::abs(dx); }));
  return dx >= 0 ? fromAxis : (kWedges - fromAxis) % kWedges;
}

Plane<double> CentreOnGrid(ImageView veins) {
  Plane<double> grid(Size{kGridSide, kGridSide});
  const int left = (kGridSide - veins.Width()) / 2;
  const int top = (kGridSide - veins.Height()) / 2;
  for (int y = 0; y < veins.Height(); ++y) {
    for (int x = 0; x < veins.Width(); ++x) grid(left + x, top + y) = veins(x, y) != 0 ? kMaskSet : 0;
  }
  return grid;
}

/// The first powers as shares of all, where `whole` stands for all.
void StoreShares(std::span<const double> powers, double whole, std::span<uint16_t> shares) {
  const double sum = std::max(std::accumulate(powers.begin(), powers.end(), 0.0), 1.0);
  for (size_t i = 0; i < shares.size(); ++i) shares[i] = Round<uint16_t>(whole * powers[i] / sum);
}

/// Reads only rows 0 and 128 to 255 of the spectrum.
SpectrumFeatures CalcRingWedgePowers(PlaneView<const Complex> spectrum) {
  std::array<double, kRadius> rings{};
  std::array<double, kWedges> wedges{};
  // The spectrum of a real image is symmetric about its centre, so half of it says everything.
  for (int dy = -kRadius; dy <= 0; ++dy) {
    for (int dx = -kRadius; dx < (dy < 0 ? kRadius : 0); ++dx) {
      const int squared = Square(dx) + Square(dy);
      const int ring = kRingOfSquaredRadius[std::min(squared, Square(kRadius))];
      if (ring == kRadius) continue;
      const double power = PowerAt(spectrum, dx, dy);
      rings[ring] += power;
      if (ring <= kLastWedgeRing) wedges[WedgeOf(dx, dy)] += power;
    }
  }
  SpectrumFeatures features;
  StoreShares(std::span(rings).subspan(1), kRingTotal, features.rings);
  StoreShares(wedges, kWedgeTotal, features.wedges);
  return features;
}

}  // namespace

IndexResult<SpectrumFeatures> CalcSpectrumFeatures(ImageView veins) {
  if (std::min(veins.Width(), veins.Height()) < kMinSide ||
      std::max(veins.Width(), veins.Height()) > kGridSide) {
    return IndexStatus::kInvalidArgument;
  }
  auto spectrum = FftColumns(CentreOnGrid(veins));
  if (!spectrum) return IndexStatus::kBadTransformLength;
  // The second pass of the transform, on the rows that the half spectrum reads: frequency 0 and the negative
  // ones.
  const Fft1D transformRow(kGridSide, FftDirection::kForward);
  transformRow(spectrum->Row(0));
  for (int v = kGridSide - kRadius; v < kGridSide; ++v) transformRow(spectrum->Row(v));
  return CalcRingWedgePowers(*spectrum);
}

IndexResult<SpectrumFeatures> CalcSpectrumFeatures(const FeatureSet& features) {
  const auto veins = DrawVeinImage(features);
  if (!veins) return veins.GetStatus();
  return CalcSpectrumFeatures(*veins);
}

}  // namespace kel
