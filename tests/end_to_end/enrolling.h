// A host that enrols: its module with the trace on, and the calls that hand a capture to the run's record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "end_to_end/host.h"
#include "host/records.h"

namespace kel::test {

/// The record's data, copied so that it outlives the record.
inline std::vector<uint8_t> CopyData(const example::Record& record) {
  return {record.Data().begin(), record.Data().end()};
}

/// The record's blocks, copied so that they outlive it.
inline std::vector<std::vector<uint8_t>> CopyBlocks(const example::Record& record) {
  std::vector<std::vector<uint8_t>> blocks;
  for (const example::ByteSpan block : record.Blocks()) blocks.emplace_back(block.begin(), block.end());
  return blocks;
}

class EnrollingHost : public testing::Test {
 protected:
  EnrollingHost() { ZelMatch_SetFlags(host, kZelFlagTrace, 1); }

  uint32_t Rate(const example::Capture& capture, example::Record& record) {
    const InputBIR input = capture.Input();
    const InputBIR samples = record.Input();
    return ZelMatch_CreateTemplate(host, &input, &samples, record.Output());
  }

  uint32_t Send(int32_t command, const example::Capture& capture, const example::Record& record) {
    InputBIR input = capture.Input();
    InputBIR samples = record.Input();
    return ZelMatch_CreateTemplateSub(host, command, &input, &samples, nullptr);
  }

  /// Re-arms the record when it exists, as a host does before each further sample.
  void StartSample(example::Record& record) {
    if (record.Get() == nullptr) return;
    ASSERT_EQ(ZelMatch_ProcessSub(host, kZelCommandRearmRecord, record.Output(), nullptr, nullptr), kZelOk);
    ASSERT_EQ(ZelMatch_CreateTemplateSub(host, kZelEnrolResetEngine, nullptr, nullptr, nullptr), kZelOk);
  }

  /// Rates the capture frame by frame until it is decided, and takes its sample. `between` runs after each
  /// frame. Returns the first code that is not `kZelOk`.
  template <typename Between>
  uint32_t Present(const example::Capture& capture, example::Record& record, Between between) {
    StartSample(record);
    for (int frame = 0; frame < 4; ++frame) {
      if (const uint32_t code = Rate(capture, record)) return code;
      between();
      const uint32_t guidance = record.Status().guidance;
      if (guidance != kZelGuidanceHoldStill && guidance != kZelGuidanceCaptureAgain) break;
    }
    return record.Accepted() ? Send(kZelEnrolCompleteCapture, capture, record) : kZelOk;
  }

  uint32_t Present(const example::Capture& capture, example::Record& record) {
    return Present(capture, record, [] {});
  }

  Host host;
};

}  // namespace kel::test
