#include "training.h"

#include <cmath>
#include <numeric>

#include "base/numeric.h"
#include "geometry/detector/candidate_cells.h"
#include "support/rendered.h"
#include "support/rendered_parts.h"

namespace kel::tools {
namespace {

constexpr uint64_t kFirstIdentity = 9000;
constexpr int kHandCount = 24;

// The postures are the upright hand, and the hand turned towards and away from its thumb. In degrees.
constexpr std::array<double, kPostureCount> kPostureRolls{0, -8, 8};
constexpr double kTurn = 2.5;
constexpr palm::PoseSpread kSpread{.shift = 4, .roll = 1.5};

// Coefficients are rounded to this, so that the last bits of the mathematics library cannot show in them.
constexpr double kCoefficientStep = 1.0 / 1024;

void Add(const Appearance& seen, Appearance& sum) {
  for (size_t i = 0; i < seen.intensity.size(); ++i) {
    sum.intensity[i] += seen.intensity[i];
    sum.gradient[i] += seen.gradient[i];
  }
}

void Normalise(Appearance& sum) {
  for (Patch* patch : {&sum.intensity, &sum.gradient}) {
    const double length = std::sqrt(std::inner_product(patch->begin(), patch->end(), patch->begin(), 0.0));
    for (float& value : *patch) {
      value = static_cast<float>(Round(value / length / kCoefficientStep) * kCoefficientStep);
    }
  }
}

// Every second hand is turned less than its posture, and every second pair is seen through the wide lens.
palm::Shot ShotOf(int hand, int posture, ThumbSide side) {
  const palm::Camera camera = hand / kStoredKernelPairs % 2 == 0 ? palm::Camera{} : palm::kWideAngleCamera;
  palm::Shot shot = palm::RandomShot((kFirstIdentity + hand) * kPostureCount + posture, kSpread, camera);
  shot.pose.roll += kPostureRolls[posture] + (hand % kStoredKernelPairs == 0 ? -kTurn : kTurn);
  if (side == ThumbSide::kRight) shot.pose.roll = -shot.pose.roll;
  return shot;
}

void AddHand(int hand, ThumbSide side, LearntShapes& shapes) {
  const palm::Palm subject(kFirstIdentity + hand,
                           {.hand = side == ThumbSide::kLeft ? palm::Hand::kLeft : palm::Hand::kRight});
  for (int posture = 0; posture < kPostureCount; ++posture) {
    const palm::Shot shot = ShotOf(hand, posture, side);
    const Image means = BlockMeans(test::ViewOf(palm::Render(subject, shot)), kSearchGrid).value();
    const Image gradient = GradientMagnitude(means);
    for (const FingerSpacing spacing : kFingerSpacings) {
      LearntShape& shape = shapes[WithSpacing(posture, spacing)][static_cast<size_t>(side)];
      const auto parts = test::TrueParts(subject, shot, spacing);
      for (int part = 0; part < kMaxPartCount; ++part) {
        shape.points[part] = shape.points[part] + (1.0 / kHandCount) * parts[part];
        const PixelPosition cell{Floor(parts[part].x), Floor(parts[part].y)};
        if (cell.y + kPatchSide / 2 >= kSearchGrid.height) continue;  // A wrist may leave the image.
        const Appearance seen = DescribeCell(means, gradient, cell);
        Add(seen, shape.overall[part]);
        Add(seen, shape.byTurn[hand % kStoredKernelPairs][part]);
      }
    }
  }
}

}  // namespace

LearntShapes LearnShapes() {
  LearntShapes shapes(kShapeCount);
  for (int hand = 0; hand < kHandCount; ++hand) {
    for (const ThumbSide side : kThumbSides) AddHand(hand, side, shapes);
  }
  for (auto& sides : shapes) {
    for (LearntShape& shape : sides) {
      for (int part = 0; part < kMaxPartCount; ++part) {
        Normalise(shape.overall[part]);
        for (auto& turned : shape.byTurn) Normalise(turned[part]);
      }
    }
  }
  return shapes;
}

}  // namespace kel::tools
