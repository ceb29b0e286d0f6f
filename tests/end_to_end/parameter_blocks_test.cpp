// Parameter blocks that end where the host's memory ends: a byte read or written past the stated size
// crashes the test.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "end_to_end/host.h"
#include "end_to_end/page_edge.h"

namespace kel::test {
namespace {

uint32_t Set(const Host& host, int32_t parameter, std::span<uint8_t> block) {
  return ZelMatch_SetParams(host, parameter, block.data(), static_cast<uint32_t>(block.size()));
}

uint32_t Get(const Host& host, int32_t parameter, std::span<uint8_t> buffer) {
  const auto size = static_cast<uint32_t>(buffer.size());
  return ZelMatch_GetParams(host, parameter, buffer.data(), &size);
}

constexpr CameraCalibration kCalibration{
    .cameraCount = 12,
    .beamCount = 25,
    .camera = {2, 12, 640, 480, 0.0075, 0, 0, 0, 0, -0.014, 0, 1.22512},
    .beams = {4, -15, -15, 0, 0, 0, 1, 15, -15, 0, 0, 0, 1, -15, 15, 0, 0, 0, 1, 15, 15, 0, 0, 0, 1}};

// The blocks whose size must be checked, the bytes of their layout, the sensor kind that reads them and the
// one that ignores them.
struct LaidOutBlock {
  int32_t parameter;
  size_t layout;
  uint32_t readingKind;
  uint32_t ignoringKind;
};
constexpr std::array<LaidOutBlock, 3> kLaidOutBlocks{{{6, 24, 2, 3}, {7, 224, 2, 3}, {81, 352, 3, 2}}};

TEST(ParameterBlocks, OneShorterThanItsLayoutIsRefusedWhereItIsRead) {
  const PageEdge edge;
  for (const auto& [parameter, layout, readingKind, ignoringKind] : kLaidOutBlocks) {
    const Host reading(readingKind);
    const Host ignoring(ignoringKind);
    for (const size_t size : {size_t{0}, size_t{8}, layout - 1}) {
      EXPECT_EQ(Set(reading, parameter, edge.Block(size)), 10U) << parameter << " " << size;
      EXPECT_EQ(Set(ignoring, parameter, edge.Block(size)), kZelOk) << parameter << " " << size;
    }
  }
}

TEST(ParameterBlocks, OneOfItsLayoutOrLongerIsTaken) {
  const PageEdge edge;
  const std::array<double, 3> exposure{80.0, -1.0, 0.01};
  std::array<double, 28> intrinsics{};
  intrinsics[2] = 640;
  intrinsics[3] = 480;
  for (const size_t extra : {size_t{0}, size_t{8}}) {
    const Host plain(kZelSensorPlain);
    EXPECT_EQ(Set(plain, 6, edge.Holding(exposure, sizeof exposure + extra)), kZelOk);
    EXPECT_EQ(Set(plain, 7, edge.Holding(intrinsics, sizeof intrinsics + extra)), kZelOk);
    const Host beams(kZelSensorBeams);
    EXPECT_EQ(Set(beams, 81, edge.Holding(kCalibration, sizeof kCalibration + extra)), kZelOk);
    EXPECT_EQ(ZelMatch_SetFlags(beams, kZelFlagSensorOrientation, 2), kZelOk) << "a calibration is stored";
  }
}

// Every parameter but the abort callback, whose block is never read, at every size up to past the largest.
TEST(ParameterBlocks, NoneIsReadOrWrittenPastTheStatedSize) {
  constexpr int32_t kSettable[] = {6, 7, 20, 54, 55, 81, 87, 112, 132, 133, 139, 140, 145, 163, 165};
  constexpr int32_t kReadable[] = {17, 55, 98, 112, 138, 146, 163};
  constexpr size_t kLargest = sizeof(CameraCalibration) + 8;
  const PageEdge edge;
  for (const uint32_t sensorKind : {2U, 3U}) {
    const Host host(sensorKind);
    ZelMatch_SetFlags(host, kZelFlagSampleSlots, 1);
    for (size_t size = 0; size <= kLargest; ++size) {
      for (const int32_t parameter : kSettable) Set(host, parameter, edge.Block(size));
      if (size == 0) continue;
      for (const int32_t parameter : kReadable) Get(host, parameter, edge.Block(size));
    }
    host.TakeErrorDetails();
  }
}

}  // namespace
}  // namespace kel::test
