// Stored record data that is damaged or cut short: its sizes are checked against its length before anything
// reads that far.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "end_to_end/host.h"
#include "end_to_end/page_edge.h"
#include "host/records.h"
#include "host/unpacking.h"

namespace kel::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The data of a record with the blocks {1, 2, 3} and {4}, in the byte order of a little-endian host.
const Bytes kTwoBlocks{'P', 0, 1, 0, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 1, 2, 3, 4};

// 24 bytes whose one block claims 600 (0x258).
const Bytes kOverlong{'P', 0, 1, 0, 0xFF, 0xFF, 1, 0, 0, 0, 0, 0, 0x58, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// Every proper beginning of the two blocks, and the overlong block.
std::vector<Bytes> DamagedData() {
  std::vector<Bytes> damaged{kOverlong};
  for (auto end = kTwoBlocks.begin() + 1; end != kTwoBlocks.end(); ++end)
    damaged.emplace_back(kTwoBlocks.begin(), end);
  return damaged;
}

TEST(StoredRecords, TheExampleHostRefusesSizesThatRunPastTheData) {
  const Host host;
  const std::vector<example::ByteSpan> blocks = example::Record::FromData(host, kTwoBlocks).Blocks();
  ASSERT_EQ(blocks.size(), 2U);
  EXPECT_EQ(Bytes(blocks[0].begin(), blocks[0].end()), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(blocks[1].begin(), blocks[1].end()), (Bytes{4}));

  for (const Bytes& data : DamagedData()) {
    const example::Record stored = example::Record::FromData(host, data);
    EXPECT_THROW(stored.Blocks(), std::invalid_argument) << data.size() << " bytes";
  }
  // Before the command can be told to read 600 bytes.
  EXPECT_THROW(example::UnpackTemplates(host, example::Record::FromData(host, kOverlong)),
               std::invalid_argument);
}

TEST(StoredRecords, TheLibraryRefusesThemAtTheEdgeOfTheHostsMemory) {
  const Host host;
  const PageEdge edge;
  for (const Bytes& data : DamagedData()) {
    const std::span<uint8_t> bytes = edge.Block(data.size());
    std::ranges::copy(data, bytes.begin());
    BIR record{.length = static_cast<uint32_t>(kZelBirHeaderSize + data.size()), .data = bytes.data()};
    ZelRecordStatus status{};
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, kZelInfoStatus, &record, &status, nullptr), kZelErrorArgument)
        << data.size() << " bytes";
  }
}

}  // namespace
}  // namespace kel::test
