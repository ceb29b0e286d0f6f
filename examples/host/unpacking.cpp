#include "host/unpacking.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "host/session.h"

namespace example {

Record UnpackTemplates(ZelModule module, const Record& packed) {
  const std::vector<ByteSpan> blocks = packed.Blocks();
  if (blocks.empty() || blocks.size() > kZelMaxBatchTemplates) {
    throw std::invalid_argument("a packed record holds one to four templates");
  }

  // The blocks of a record lie end to end, as the command takes them and hands them out.
  std::vector<uint8_t> unpacked(blocks.size() * kZelUnpackedBatchEntrySize);
  ZelUnpackBatch batch{};
  batch.count = static_cast<int32_t>(blocks.size());
  batch.packed = blocks.front().data();
  batch.unpacked = unpacked.data();
  for (size_t i = 0; i < blocks.size(); ++i) batch.packedSizes[i] = static_cast<int32_t>(blocks[i].size());
  Check(ZelMatch_ProcessSub(module, kZelCommandUnpackBatch, &batch, nullptr, nullptr),
        "kZelCommandUnpackBatch");

  std::vector<ByteSpan> templates;
  const uint8_t* next = unpacked.data();
  for (const int32_t size : std::span(batch.unpackedSizes, blocks.size())) {
    templates.emplace_back(next, size);
    next += size;
  }
  return Record::FromBlocks(module, templates);
}

Record UnpackCompactTemplate(ZelModule module, const Record& stored) {
  const ByteSpan block = stored.Blocks().at(0);
  std::array<uint8_t, kZelUnpackedCompactSize> unpacked{};
  ZelUnpackBuffer buffer{.size = kZelUnpackedCompactSize, .bytes = unpacked.data()};
  // This command takes its size in place of a pointer, and only reads the template.
  Check(ZelMatch_ProcessSub(module, kZelCommandUnpackCompact, reinterpret_cast<void*>(block.size()),
                            const_cast<uint8_t*>(block.data()), &buffer),
        "kZelCommandUnpackCompact");
  const ByteSpan plain(buffer.bytes, buffer.size);
  return Record::FromBlocks(module, {&plain, 1});
}

}  // namespace example
