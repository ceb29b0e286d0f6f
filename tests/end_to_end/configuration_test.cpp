// Identifiers appear as numbers here on purpose: hosts rely on the numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "end_to_end/host.h"

namespace kel::test {
namespace {

constexpr CameraCalibration kCalibration{
    .cameraCount = 12,
    .beamCount = 25,
    .camera = {2, 12, 640, 480, 0.0075, 0, 0, 0, 0, -0.014, 0, 1.22512},
    .beams = {4, -15, -15, 0, 0, 0, 1, 15, -15, 0, 0, 0, 1, -15, 15, 0, 0, 0, 1, 15, 15, 0, 0, 0, 1}};

// The flags that can be read, and their values on a beam sensor with the example settings.
const std::map<int32_t, uint32_t> kDefaults{
    {1, 0},  {2, 0},  {4, 0},  {5, 0},    {17, 3},  {33, 0},  {34, 0},  {66, 0},  {67, 1}, {82, 0},
    {83, 2}, {84, 1}, {85, 2}, {88, 0},   {89, 0},  {90, 0},  {92, 2},  {93, 0},  {94, 2}, {95, 0},
    {96, 1}, {97, 0}, {99, 0}, {100, 20}, {136, 2}, {141, 0}, {142, 1}, {143, 1}, {161, 0}};
constexpr int32_t kLastIdentifier = 200;

TEST(Flags, StartAtTheirDefaultsAndOthersCannotBeRead) {
  const Host host(kZelSensorBeams);
  for (int32_t flag = -1; flag <= kLastIdentifier; ++flag) {
    if (flag == kZelFlagChosenMatcher) continue;
    EXPECT_EQ(ZelMatch_GetFlags(host, flag), kDefaults.contains(flag) ? kDefaults.at(flag) : 0xFFFFFFFF)
        << flag;
  }
  EXPECT_NE(ZelMatch_GetFlags(host, 113), 0xFFFFFFFF);
}

TEST(Flags, SettingOneChangesNoOther) {
  const std::set<int32_t> setOnly{49, 50, 51, 52, 53, 65, 91, 129, 130, 131, 134, 135, 137, 144, 164};
  for (int32_t flag = -1; flag <= kLastIdentifier; ++flag) {
    const Host host(kZelSensorBeams);
    ASSERT_EQ(host.SetParameter(81, kCalibration), kZelOk);
    const bool readable = kDefaults.contains(flag) && flag != 4;
    const uint32_t value = readable && kDefaults.at(flag) == 1 ? 0 : 1;
    EXPECT_EQ(ZelMatch_SetFlags(host, flag, value), readable || setOnly.contains(flag) ? 0U : 10U) << flag;
    for (const auto& [other, initial] : kDefaults) {
      EXPECT_EQ(ZelMatch_GetFlags(host, other), readable && other == flag ? value : initial) << flag;
    }
  }
}

TEST(Flags, ThoseOfBeamSensorsAreIgnoredOnOthers) {
  const Host host(kZelSensorPlain);
  EXPECT_EQ(ZelMatch_GetFlags(host, 96), 0U);
  for (const int32_t flag : {89, 92, 93, 94, 95, 96, 97, 136}) {
    EXPECT_EQ(ZelMatch_SetFlags(host, flag, 7), kZelOk);
    EXPECT_NE(ZelMatch_GetFlags(host, flag), 7U) << flag;
  }
  ZelMatch_SetFlags(host, 65, 3);
  ZelMatch_SetFlags(host, 92, 7);
  EXPECT_EQ(ZelMatch_GetFlags(host, 92), 7U);
}

TEST(Flags, SomeValuesAreNarrowedAndARefusedOneStays) {
  const Host host(kZelSensorBeams);
  ZelMatch_SetFlags(host, 90, 5);
  ZelMatch_SetFlags(host, 88, 0x1234);
  EXPECT_EQ(ZelMatch_GetFlags(host, 90), 1U);
  EXPECT_EQ(ZelMatch_GetFlags(host, 88), 0x34U);
  EXPECT_EQ(ZelMatch_SetFlags(host, 130, 2), 10U);
  EXPECT_EQ(ZelMatch_SetFlags(host, 89, 1), 10U) << "there is no calibration to turn";
  EXPECT_EQ(ZelMatch_GetFlags(host, 89), 1U);
}

// An enrolment that keeps no template would drop every sample, and its usable count would read as finished at
// once. The refusal keeps the value before it, to which the enrolment parameter answers as well.
TEST(Flags, NoTemplatesPerEnrolmentIsRefusedAndNotStored) {
  const Host host;
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  ASSERT_EQ(ZelMatch_SetFlags(host, 17, 5), kZelOk);
  EXPECT_EQ(ZelMatch_SetFlags(host, 17, 0), 10U);
  EXPECT_EQ(ZelMatch_GetFlags(host, 17), 5U);
  EXPECT_EQ(host.GetParameter<uint32_t>(17), 5U);
  ASSERT_FALSE(host.traces.empty());
  EXPECT_TRUE(host.traces.front().ends_with(" , an enrolment keeps one template or more\n"))
      << host.traces.front();
  EXPECT_EQ(ZelMatch_SetFlags(host, 17, 1), kZelOk);
  EXPECT_EQ(ZelMatch_GetFlags(host, 17), 1U);
}

TEST(Parameters, ValuesComeBackWithinTheirLimits) {
  using Matchers = std::array<uint32_t, 4>;
  const Host host;
  EXPECT_EQ(host.GetParameter<uint32_t>(17), 3U);
  EXPECT_EQ(host.GetParameter<double>(163), 10.0);
  EXPECT_EQ(host.SetParameter(163, 12.5), kZelOk);
  EXPECT_EQ(host.GetParameter<double>(163), 12.5);
  for (const uint32_t count : {2U, 9U}) {
    EXPECT_EQ(host.SetParameter(55, count), kZelOk);
    EXPECT_EQ(host.GetParameter<uint32_t>(55), std::min(count, 6U));
  }
  EXPECT_EQ(host.SetParameter(112, Matchers{0, 1, 30, 5}), kZelOk);
  EXPECT_EQ(host.GetParameter<Matchers>(112), (Matchers{1, 2, 25, 5}));
}

TEST(Parameters, AWrongSizeIsIgnoredBySomeAndRefusedByOthers) {
  const Host host;
  const std::array<uint8_t, 3> tooShort{1, 1, 1};
  for (const int32_t lenient : {20, 54, 55, 86, 87, 163, 165})
    EXPECT_EQ(host.SetParameter(lenient, tooShort), 0U) << lenient;
  for (const int32_t strict : {112, 132, 133, 139, 140, 145})
    EXPECT_EQ(host.SetParameter(strict, tooShort), 10U) << strict;
  EXPECT_EQ(host.GetParameter<uint32_t>(55), 6U);
  EXPECT_EQ(ZelMatch_SetParams(host, 86, nullptr, 8), 0U);
  EXPECT_EQ(ZelMatch_SetParams(host, 20, nullptr, 8), 10U);

  const struct {
    int32_t parameter;
    uint32_t size;
    uint32_t code;
  } kReads[] = {{17, 8, 10},   {55, 3, 10},   {98, 11, 10}, {98, 16, 0},
                {112, 20, 10}, {138, 7, 10},  {138, 12, 0}, {146, 15, 10},
                {146, 16, 0},  {163, 16, 10}, {20, 8, 10},  {98, 0x80000000, 10}};
  for (const auto& read : kReads) {
    std::array<uint8_t, 32> buffer{};
    EXPECT_EQ(ZelMatch_GetParams(host, read.parameter, buffer.data(), &read.size), read.code)
        << read.parameter;
  }
}

TEST(Parameters, TheEngineRefusesValuesOutOfRange) {
  const Host host(kZelSensorPlain);
  EXPECT_EQ(host.SetParameter(6, std::array{80.0, -1.0, 0.01}), 0U);
  EXPECT_EQ(host.SetParameter(6, std::array{0.0, 1.0, 0.01}), 10U);
  EXPECT_EQ(host.SetParameter(7, std::array<double, 28>{}), 10U);
  EXPECT_EQ(host.SetParameter(165, ForegroundBlock{60, 0.03}), 0U);
  EXPECT_EQ(host.SetParameter(165, ForegroundBlock{256, 0.03}), 10U);
  ZelMatch_SetFlags(host, kZelFlagSampleSlots, 1);
  EXPECT_EQ(host.SetParameter(132, HostCaptureData{.flags = kZelHostPose}), 10U);

  ZelMatch_SetFlags(host, kZelFlagSensorKind, 3);
  EXPECT_EQ(host.SetParameter(7, std::array<double, 28>{}), 0U) << "ignored on a beam sensor";
}

TEST(Parameters, AMalformedCalibrationLeavesTheStoredOne) {
  const Host host(kZelSensorBeams);
  ASSERT_EQ(host.SetParameter(81, kCalibration), kZelOk);
  const std::array<std::array<int32_t, 3>, 6> counts{
      {{-1, 25, 4}, {19, 25, 4}, {12, -1, 4}, {12, 26, 4}, {12, 25, 5}, {12, 24, 4}}};
  for (const auto& [cameraValues, beamValues, beams] : counts) {
    CameraCalibration malformed = kCalibration;
    malformed.cameraCount = cameraValues;
    malformed.beamCount = beamValues;
    malformed.beams[0] = beams;
    EXPECT_EQ(host.SetParameter(81, malformed), 10U);
    EXPECT_EQ(ZelMatch_SetFlags(host, 89, 2), kZelOk);
  }
}

TEST(Parameters, NegativeIndexWeightsAreRaisedInTheHostsBlock) {
  const Host host(kZelSensorBeams);
  IndexWeightBlock block{.version = 3, .weights = {5, -2}};
  EXPECT_EQ(ZelMatch_SetParams(host, 139, &block, sizeof block), kZelOk);
  EXPECT_EQ(block.weights[0], 5);
  EXPECT_EQ(block.weights[1], 0);
  for (const int32_t version : {-1, 5})
    EXPECT_EQ(host.SetParameter(139, IndexWeightBlock{.version = version}), 10U);
}

}  // namespace
}  // namespace kel::test
