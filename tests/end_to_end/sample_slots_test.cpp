// The feature-quantity rating of enrolment samples, which only the templates of sensor kinds 3 to 10 allow.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/session.h"

namespace kel::test {
namespace {

constexpr uint16_t kFeatureCheckFunction = 98;

TEST(SampleSlots, OutsideKindsThreeToTenEveryCaptureThatEnrolmentWouldKeepFails) {
  const example::Capture capture = CaptureOf(palm::Palm(1), 1);
  for (const uint32_t sensorKind : {1U, 2U, 3U, 10U, 11U}) {
    const bool rated = sensorKind >= 3 && sensorKind <= 10;
    for (const uint32_t slots : {0U, 1U}) {
      SCOPED_TRACE(testing::Message() << "sensor kind " << sensorKind << ", sample slots " << slots);
      const Host host(sensorKind);
      ZelMatch_SetFlags(host, kZelFlagSampleSlots, slots);
      ASSERT_EQ(host.SetParameter(kZelParamQuantityReference, std::array<uint32_t, 3>{100, 100, 100}),
                kZelOk);
      const example::Run run(host, kZelProcessEnrol);
      example::Record samples(host);
      const InputBIR input = capture.Input();
      const auto present = [&] {
        const InputBIR record = samples.Input();
        return ZelMatch_CreateTemplate(host, &input, &record, samples.Output());
      };

      ASSERT_EQ(present(), kZelOk) << "the hand is seen at rest";
      ASSERT_TRUE(host.TakeErrorDetails().empty());
      const bool fails = slots != 0 && !rated;
      EXPECT_EQ(present(), fails ? kZelErrorProcessing : kZelOk) << "the first capture to keep";
      const auto details = host.TakeErrorDetails();
      EXPECT_EQ(!details.empty() && details.front().function == kFeatureCheckFunction, fails);
    }
  }
}

}  // namespace
}  // namespace kel::test
