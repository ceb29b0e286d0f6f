// A host may free its records through the module or through the companion library: either way, what the
// module keeps about a record is given back once the record is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "end_to_end/comparisons.h"
#include "host/session.h"

namespace kel::test {
namespace {

enum class FreedBy { kModule, kCompanion };

int64_t LiveBytes() { return ZelTest_GetMemoryCounts().liveBytes; }

struct FreeBlock {
  void operator()(void* block) const { LLCSafeFree(block); }
};

class FreedRecords : public testing::TestWithParam<FreedBy> {
 protected:
  /// A probe as a host has one: made from stored data, verified once, and freed.
  void VerifyOneProbe() {
    BIRHandle handle = 0;
    ASSERT_EQ(Zel_CreateBIR(probeData_.data(), static_cast<uint32_t>(probeData_.size()), &handle), kZelOk);
    const InputBIR probe{kZelInputHandle, &handle};
    const InputBIR enrolled = enrolled_.Input();
    uint32_t level = 2;
    uint32_t matched = 0;
    MatchOutcome outcome{};
    MatchOutcome* outcomes = &outcome;
    EXPECT_EQ(ZelMatch_VerifyMatch(host_, &level, nullptr, nullptr, &probe, &enrolled, nullptr, &matched,
                                   nullptr, nullptr, nullptr, &outcomes),
              kZelOk);
    EXPECT_EQ(matched, 1U);
    if (GetParam() == FreedBy::kModule) {
      EXPECT_EQ(ZelMatch_ProcessSub(host_, kZelCommandReleaseRecord, &handle, nullptr, nullptr), kZelOk);
    } else {
      Zel_FreeBIR(handle);
    }
    // A busy heap hands the freed places to others, so that the next probe's data lies at a new address; an
    // allocator that gave them straight back would hide a work record left behind under the old one.
    for (const size_t size : {sizeof(BIR), probeData_.size()}) {
      elsewhere_.emplace_back(LLCMAlloc(size));
      heldBytes_ += static_cast<int64_t>(size);
    }
  }

  /// What the library holds, without the blocks that stand for the rest of the host.
  int64_t LibraryBytes() const { return LiveBytes() - heldBytes_; }

  Host host_{kBeamSensor};
  const example::Record enrolled_ = RecordOf(host_, {TemplateOf(0, 1)});
  const std::vector<uint8_t> probeData_ = [this] {
    const example::Record probe = RecordOf(host_, {TemplateOf(0, 0)});
    const example::ByteSpan data = probe.Data();
    return std::vector<uint8_t>(data.begin(), data.end());
  }();
  std::vector<std::unique_ptr<void, FreeBlock>> elsewhere_;
  int64_t heldBytes_ = 0;
};

TEST_P(FreedRecords, CostNoMemoryOverManyProbes) {
  constexpr int kProbes = 300;
  const auto run = [&](int probes, std::vector<int64_t>* growth, int64_t base) {
    const example::Run verification(host_, kZelProcessVerify);
    for (int i = 0; i < probes; ++i) {
      VerifyOneProbe();
      if (growth != nullptr) growth->push_back(LibraryBytes() - base);
    }
  };
  run(50, nullptr, 0);  // Lets the buffers of the engine and of the module reach their size.
  const int64_t before = LibraryBytes();
  std::vector<int64_t> growth;
  run(kProbes, &growth, before);

  // Within the run what the module keeps stays within bounds, and the end of the run gives it all back.
  const auto half = growth.begin() + kProbes / 2;
  EXPECT_LE(*std::max_element(half, growth.end()), *std::max_element(growth.begin(), half));
  EXPECT_EQ(LibraryBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(EitherWay, FreedRecords, testing::Values(FreedBy::kModule, FreedBy::kCompanion),
                         [](const auto& test) {
                           return test.param == FreedBy::kModule ? "ByModule" : "ByCompanion";
                         });

}  // namespace
}  // namespace kel::test
