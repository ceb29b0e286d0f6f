// What the sensor kind given to `ZelMatch_InitModule` changes in the templates, and what a beam sensor does
// before it has its calibration.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/enrolment.h"
#include "host/matching.h"
#include "host/probe.h"
#include "support/beam_sensor.h"

namespace kel::test {
namespace {

using Bytes = std::vector<uint8_t>;

const palm::Palm& Hand() {
  static const palm::Palm kHand(1);
  return kHand;
}

/// The template of one capture of the hand, without a distance plane.
Bytes ProbeOf(uint32_t sensorKind, uint32_t shadingTable = 4, uint32_t templateFormat = 0) {
  const Host host(sensorKind);
  ZelMatch_SetFlags(host, kZelFlagShadingTable, shadingTable);
  ZelMatch_SetFlags(host, kZelFlagTemplateFormat, templateFormat);
  const example::Run run(host, kZelProcessVerify);
  const example::Record probe = example::ProcessProbe(host, CaptureOf(Hand(), 30));
  EXPECT_TRUE(probe.Accepted());
  const example::ByteSpan block = probe.Blocks().at(0);
  return {block.begin(), block.end()};
}

std::string TagOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.begin() + 2); }

size_t DifferingBytes(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return SIZE_MAX;
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i] ? 1 : 0;
  return count;
}

TEST(SensorKinds, ChooseTheTemplateFormatAndWhetherThereAreBeams) {
  const struct {
    uint32_t kind;
    uint32_t templateFormat;
    const char* tag;
  } cases[] = {{0, 0, "HB"},
               {kZelSensorGeneric, 0, "HB"},
               {kZelSensorPlain, 1, "HB"},
               {kZelSensorBeams, 0, "HL"},
               {kZelSensorBeams, 1, "HM"},
               {6, 1, "HM"},
               {kZelSensorBeamsH2, 1, "H2"},
               {11, 0, "H2"},
               // The kind is unsigned: the top half of its range is as far above 7 as the rest.
               {0x7FFFFFFF, 0, "H2"},
               {0x80000000, 0, "H2"},
               {0xFFFFFFFF, 1, "H2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", format " << c.templateFormat);
    EXPECT_EQ(TagOf(ProbeOf(c.kind, 4, c.templateFormat)), c.tag);
    const Host host(c.kind);
    EXPECT_EQ(ZelMatch_GetFlags(host, kZelFlagPreferredTemplateFirst), c.kind >= kZelSensorBeams ? 1U : 0U);
  }
}

// A template records the kind that made it in one byte. Apart from that, two kinds make the same template
// exactly when they shade the capture alike.
TEST(SensorKinds, DifferOnlyInTheRecordedKindWhereTheyShadeAlike) {
  EXPECT_EQ(DifferingBytes(ProbeOf(0), ProbeOf(kZelSensorGeneric)), 1U);
  EXPECT_EQ(DifferingBytes(ProbeOf(kZelSensorGeneric), ProbeOf(kZelSensorPlain, 0)), 1U);
  EXPECT_GT(DifferingBytes(ProbeOf(kZelSensorGeneric), ProbeOf(kZelSensorPlain)), 1U);
  EXPECT_EQ(DifferingBytes(ProbeOf(kZelSensorBeams), ProbeOf(5)), 1U);
  EXPECT_GT(DifferingBytes(ProbeOf(kZelSensorBeams), ProbeOf(4)), 1U);
  EXPECT_EQ(DifferingBytes(ProbeOf(kZelSensorBeamsH2, 4, 1), ProbeOf(9, 4, 1)), 1U);
}

TEST(SensorKinds, ABeamSensorWithoutCalibrationMeasuresNoDistance) {
  const Host host(kZelSensorBeams);
  const palm::Shot pose = palm::RandomShot(5);
  const palm::Image lit = palm::Render(Hand(), pose);
  const palm::Image spots = palm::RenderDistanceImage(Hand(), pose);
  const example::Capture withSpots(example::Planes{.palm = lit.pixels, .distance = spots.pixels});

  const InputBIR input = withSpots.Input();
  {
    const example::Run run(host, kZelProcessEnrol);
    example::Record spent(host);
    const InputBIR none{};
    EXPECT_EQ(ZelMatch_CreateTemplate(host, &input, &none, spent.Output()), kZelErrorProcessing);
    EXPECT_EQ(host.TakeErrorDetails().at(0).category, 768U);
  }
  example::Enrolment enrolment(host);
  for (uint64_t seed = 1; seed < 9 && !enrolment.Finished(); ++seed)
    enrolment.Present(CaptureOf(Hand(), seed));
  ASSERT_TRUE(enrolment.Finished());
  const example::Record templates = enrolment.MakeTemplates().templates;

  {
    const example::Run run(host, kZelProcessVerify);
    EXPECT_TRUE(example::Verify(host, example::ProcessProbe(host, CaptureOf(Hand(), 30)), templates).matched);
    example::Record probe(host);
    EXPECT_EQ(ZelMatch_Process(host, &input, probe.Output()), kZelErrorProcessing);
    const BIRHandle capture = withSpots.Handle();
    example::Record output(host);
    int32_t usable = 1;
    EXPECT_EQ(ZelMatch_DistImageCheck(host, &capture, output.Output(), &usable), 0xFFFFFFFFU);
    EXPECT_EQ(usable, 0);
    EXPECT_EQ(ZelMatch_DistImageCheck2(host, &capture, output.Output(), &usable), 0xFFFFFFFFU);
    // Without a distance plane there is nothing to measure, and no hand.
    const example::Capture withoutSpots = CaptureOf(Hand(), 30);
    const BIRHandle bare = withoutSpots.Handle();
    EXPECT_EQ(ZelMatch_DistImageCheck(host, &bare, output.Output(), &usable), kZelOk);
    EXPECT_EQ(usable, 0);

    const CameraCalibration calibration = RenderedCalibration();
    ASSERT_EQ(host.SetParameter(kZelParamCameraCalibration, calibration), kZelOk);
    EXPECT_EQ(ZelMatch_DistImageCheck(host, &capture, output.Output(), &usable), kZelOk);
    EXPECT_EQ(ZelMatch_Process(host, &input, probe.Output()), kZelOk);
  }
}

}  // namespace
}  // namespace kel::test
