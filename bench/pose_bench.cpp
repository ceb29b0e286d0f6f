#include <benchmark/benchmark.h>

#include "geometry/pose/pose_estimator.h"
#include "support/posed_hand.h"

namespace kel {
namespace {

// The argument is the tilt in degrees. A hand tilted by more than 8° is fitted a second time.
void EstimatePose(benchmark::State& state) {
  const palm::Palm hand(1);
  const palm::Shot shot{.pose = {.roll = 4, .tiltX = static_cast<double>(state.range(0))},
                        .camera = palm::kWideAngleCamera};
  const palm::Image capture = palm::Render(hand, shot);
  const std::optional geometry = test::GeometryOf();
  const std::optional distances = test::TrueDistances(hand, shot.pose);
  HandPoseResult pose{};
  ErrorRecord error;
  for ([[maybe_unused]] auto iteration : state) {
    if (EstimateHandPose(test::ViewOf(capture), geometry, distances, {}, pose, error) !=
        PoseVerdict::kAccepted) {
      state.SkipWithError("no pose");
    }
  }
}
BENCHMARK(EstimatePose)->Arg(0)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kel
