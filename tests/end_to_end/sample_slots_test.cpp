// The feature-quantity rating of enrolment samples, which only the templates of beam sensors allow.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/session.h"

namespace kel::test {
namespace {

constexpr uint16_t kFeatureCheckFunction = 98;

TEST(SampleSlots, WithoutBeamsEveryCaptureThatEnrolmentWouldKeepFails) {
  const example::Capture capture = CaptureOf(palm::Palm(1), 1);
  for (const uint32_t sensorKind : {1U, 2U}) {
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
      EXPECT_EQ(present(), slots == 0 ? kZelOk : kZelErrorProcessing) << "the first capture to keep";
      const auto details = host.TakeErrorDetails();
      EXPECT_EQ(!details.empty() && details.front().function == kFeatureCheckFunction, slots != 0);
    }
  }
}

}  // namespace
}  // namespace kel::test
