#include "module/sensor_shading.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/match_engine.h"
#include "support/rendered.h"

namespace kel::test {
namespace {

// Away from the middle, segmentation takes whatever is as bright as the palm's brightest tenth for glare. The
// measured profile raises the image's edges by a factor of 1.4 to 2.2, so skin there counts as skin only when
// it is as dim as that sensor shows it.
TEST(MeasuredShading, AHandOffAnEdgeIsGuidedWhileGlareThereIsIgnored) {
  MatchEngine engine(0);
  engine.SetStabilityThreshold(-1);
  const SensorShading shading = ChooseSensorShading({.kind = 2}).value();
  engine.SetShadingProfiles(&shading.columns, &shading.rows, 0);

  const palm::Image hand = palm::Render(palm::Palm(1));
  palm::Image unshaded = hand;
  for (int y = 0; y < unshaded.height; ++y) {
    std::fill_n(&unshaded.At(0, y), y / 20 == 12 ? unshaded.width : 16, 110);
  }
  Image shaded(kCaptureSize);
  ASSERT_TRUE(engine.ImposeShadingImage(ViewOf(unshaded), shaded));

  EXPECT_EQ(engine.ProcessCapture({shaded}).value().verdict, CaptureVerdict::kOffLeft);
  EXPECT_EQ(engine.ProcessCapture({ViewOf(unshaded)}).value().verdict, CaptureVerdict::kAccepted);
}

}  // namespace
}  // namespace kel::test
