#include "host/index_mode.h"

#include <stdexcept>
#include <vector>

#include "host/session.h"

namespace example {

void EnableIndexMode(ZelModule module) {
  const auto set = [&](int32_t flag, uint32_t value) {
    Check(ZelMatch_SetFlags(module, flag, value), "ZelMatch_SetFlags");
  };
  // The index serves two-stage templates, and records of exactly two of them.
  set(kZelFlagEnrolLineMapMode, 1);
  set(kZelFlagVerifyLineMapMode, 1);
  set(kZelFlagTemplatesPerEnrolment, kZelIndexedTemplates);
  // An enrolment appends the index only while it packs its templates.
  set(kZelFlagCompactPacking, 1);
}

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

}  // namespace example
