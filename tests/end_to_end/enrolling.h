// A host that enrols: its module with the trace on, and the calls that hand a capture to the run's record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "end_to_end/host.h"
#include "host/records.h"

namespace kel::test {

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

  Host host;
};

}  // namespace kel::test
