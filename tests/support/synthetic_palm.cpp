/*
 * Grows vein-like curves on a palm by random walks, then draws them as one capture would show
 * them. A view adds and drops curves, places and jitters their vertices, and cuts them at the
 * image border before they are filled in to dense chains. Lines and an outline then form a feature
 * set, which can be serialised. Palm and view have separate seeds, so one palm can be drawn under
 * many views.
 */
#include "support/synthetic_palm.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/numeric.h"
#include "imaging/polyline.h"
#include "support/random.h"

namespace kel::test {
namespace {

using Curve = std::vector<PalmPosition>;

constexpr double kPalmReach = 55;
constexpr double kVertexStep = 4;
constexpr double kClearance = 4;
constexpr double kHeadingSpread = 0.6;
// Equal to the side of the palm square, so one full wave spans it.
constexpr double kBendWavelength = 110;
constexpr uint8_t kVeinValue = 255;

// Measures to the vertices of finished curves only. A growing curve is not yet in `curves`, so its
// own last vertex cannot stop it.
bool IsFree(const std::vector<Curve>& curves, PalmPosition p) {
  const auto near = [p](PalmPosition q) {
    return Square(p.x - q.x) + Square(p.y - q.y) < Square(kClearance);
  };
  return std::abs(p.x) <= kPalmReach && std::abs(p.y) <= kPalmReach &&
         std::ranges::none_of(curves, [&](const Curve& curve) { return std::ranges::any_of(curve, near); });
}

/// Like veins, the curves run mainly from wrist to fingers, wander gently and end where they meet another.
void AddCurves(int count, Random& random, std::vector<Curve>& curves) {
  constexpr size_t kMinVertices = 5;
  constexpr int kMaxAttempts = 20000;
  // The cap ends the search when the palm is too full for more curves; the caller then gets fewer
  // than `count`.
  for (int attempt = 0; count > 0 && attempt < kMaxAttempts; ++attempt) {
    PalmPosition at = {random.Real(-kPalmReach, kPalmReach), random.Real(-kPalmReach, kPalmReach)};
    double heading = (random.Chance(0.5) ? kPi : -kPi) / 2 + random.Gaussian(kHeadingSpread);
    Curve curve;
    for (int left = random.Int(7, 15); left > 0 && IsFree(curves, at); --left) {
      curve.push_back(at);
      heading += random.Gaussian(0.2);
      at = {at.x + kVertexStep * std::cos(heading), at.y + kVertexStep * std::sin(heading)};
    }
    // A curve cut short is thrown away and costs an attempt, but does not count towards `count`.
    if (curve.size() < kMinVertices) continue;
    curves.push_back(std::move(curve));
    --count;
  }
}

SegmentList Densify(Size size, EngineVector<Segment> polylines) {
  ErrorRecord error;
  const SegmentList list = {.attr = SegmentForm::kPolyline,
                            .size = {static_cast<uint16_t>(size.width), static_cast<uint16_t>(size.height)},
                            .segment = std::move(polylines)};
  return DensifySegmentList(list, error).value();
}

// Coordinates must lie in 0 to 255, or the casts wrap them.
Point ToPoint(int x, int y) { return {static_cast<uint8_t>(x), static_cast<uint8_t>(y)}; }

}  // namespace

// Bends first, then turns and scales about the palm's centre, then moves that centre to the
// image's. In a 140 x 140 view turned by 90 degrees, (10, 0) lands at (70, 80).
PalmPosition PalmView::Place(PalmPosition onPalm) const {
  const double x = onPalm.x + bend * std::sin(2 * kPi * onPalm.y / kBendWavelength);
  const double y = onPalm.y + bend * std::sin(2 * kPi * onPalm.x / kBendWavelength);
  const double cosine = scale * std::cos(degrees * kPi / 180);
  const double sine = scale * std::sin(degrees * kPi / 180);
  return {size.width / 2.0 + shift.x + cosine * x - sine * y,
          size.height / 2.0 + shift.y + sine * x + cosine * y};
}

SyntheticPalm MakePalm(uint64_t seed, int lineCount) {
  Random random(seed);
  SyntheticPalm palm;
  AddCurves(lineCount, random, palm.curves);
  return palm;
}

PalmView TypicalView(uint64_t seed) {
  Random random(seed);
  // The initialisers run in the order written, so reordering them changes the view that a seed
  // gives.
  return {.degrees = random.Real(-4, 4),
          .scale = random.Real(0.98, 1.02),
          .shift = {random.Real(-4, 4), random.Real(-4, 4)},
          .jitter = 0.4,
          .droppedLines = 3,
          .addedLines = 3,
          .seed = random.Next()};
}

SegmentList DrawLines(const SyntheticPalm& palm, const PalmView& view) {
  Random random(view.seed);
  std::vector<Curve> curves = palm.curves;
  // Works on a copy, so the palm stays as it was. Added curves keep clear of the palm's own and
  // may themselves be dropped below.
  AddCurves(view.addedLines, random, curves);
  for (int i = 0; i < view.droppedLines && !curves.empty(); ++i) {
    curves.erase(curves.begin() + random.Int(0, static_cast<int>(curves.size()) - 1));
  }

  EngineVector<Segment> polylines;
  for (const Curve& curve : curves) {
    polylines.push_back({kVeinValue});
    for (const PalmPosition vertex : curve) {
      const PalmPosition placed = view.Place(vertex);
      // Jitter is drawn before the border test, so a vertex that falls outside does not alter the
      // noise of later ones.
      const int x = Round(placed.x + random.Gaussian(view.jitter));
      const int y = Round(placed.y + random.Gaussian(view.jitter));
      if (view.size.Contains(x, y)) {
        polylines.back().point.push_back(ToPoint(x, y));
      } else {
        // Starting a new line keeps the vertices on either side of the gap from being joined.
        // Empty and single-point pieces that this leaves are removed below.
        polylines.push_back({kVeinValue});
      }
    }
  }
  std::erase_if(polylines, [](const Segment& line) { return line.point.size() < 2; });
  return Densify(view.size, std::move(polylines));
}

SegmentList DrawOutline(Size size) {
  constexpr int kInset = 2;
  const int right = size.width - 1 - kInset;
  const int bottom = size.height - 1 - kInset;
  // The last point lies one pixel below the first, which closes the ring without repeating its
  // start.
  const Segment corners = {.point = {ToPoint(kInset, kInset), ToPoint(right, kInset), ToPoint(right, bottom),
                                     ToPoint(kInset, bottom), ToPoint(kInset, kInset + 1)}};
  return Densify(size, {corners});
}

FeatureSet DrawFeatures(const SyntheticPalm& palm, const PalmView& view, uint16_t flagWord) {
  FeatureSet features = {.veins = {DrawLines(palm, view)}, .outlines = {DrawOutline(view.size)}};
  features.outlines[0].dnum = flagWord;
  return features;
}

Bytes Serialise(FeatureSet features, const TemplateEncoding& encoding) {
  ErrorRecord error;
  auto encoded = EncodeFeatureSet(std::move(features), encoding, error);
  if (!encoded) throw std::runtime_error("the synthetic template cannot be encoded");
  return std::move(encoded->bytes);
}

}  // namespace kel::test
