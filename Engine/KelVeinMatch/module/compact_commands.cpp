/*
 * Serves the host's commands for index descriptors and for unpacking compact templates. The
 * descriptors take two calls: StoreMatchedIndexDescriptors returns the density part and keeps the
 * coverage part in the card state, from which GetStoredIndexDescriptors delivers it. The unpacking
 * commands have the engine write into its own bytes first and copy them to the host only on
 * success.
 */
#include "module/compact_commands.h"

#include <algorithm>
#include <cstddef>

#include "engine/match_engine.h"
#include "module/failure.h"

namespace kel {
namespace {

// The engine's limits must equal the sizes announced to the host, or buffers allocated by those
// sizes would not match what the engine unpacks.
static_assert(kMaxUnpackedSizeA == kZelUnpackedCompactSize &&
              kMaxUnpackedSizeB == kZelUnpackedBatchEntrySize);

/// Empty, which the engine refuses, without bytes or a positive size.
ByteView HostBytes(const uint8_t* bytes, int64_t size) {
  return bytes != nullptr && size > 0 ? ByteView(bytes, static_cast<size_t>(size)) : ByteView();
}

}  // namespace

void StoreMatchedIndexDescriptors(ModuleRecord& module, int32_t* length, uint8_t* density) {
  MatchEngine& engine = RequireEngine(module);
  Require(module, length != nullptr && density != nullptr, kZelErrorArgument);
  CardState& card = module.card;
  // Cleared before the engine is asked, so that after a refusal the length of 0 makes
  // GetStoredIndexDescriptors refuse too, instead of giving out old values.
  card.firstDescriptor = card.secondDescriptor = {};
  card.descriptorLength = 0;

  const auto descriptors = engine.GetTemplateIndexDescriptors();
  if (!descriptors) {
    *length = descriptors.Failed() ? -1 : 0;
    // The host gets its length before the refusal ends the call: -1 when the engine failed, 0 when
    // it has no descriptors.
    Refuse(module, descriptors.Failed() ? kZelErrorProcessing : kZelErrorArgument);
  }
  *length = card.descriptorLength = kZelDescriptorSize;
  card.firstDescriptor = descriptors->density;
  card.secondDescriptor = descriptors->coverage;

  auto& logged = module.logs.match.comparison.descriptors;
  std::ranges::copy(card.firstDescriptor, logged[0]);
  std::ranges::copy(card.secondDescriptor, logged[1]);
  std::ranges::copy(card.firstDescriptor, density);
}

void GetStoredIndexDescriptors(ModuleRecord& module, int32_t* size, uint8_t* weights) {
  RequireEngine(module);
  Require(module, size != nullptr && weights != nullptr, kZelErrorArgument);
  const CardState& card = module.card;
  Require(module, card.descriptorLength > 0, kZelErrorProcessing);
  // The size is the buffer's capacity on entry and the bytes written on return.
  Require(module, *size >= card.descriptorLength, kZelErrorArgument);
  std::ranges::copy(card.secondDescriptor, weights);
  *size = card.descriptorLength;
}

uint32_t UnpackCompactCommand(ModuleRecord& module, int32_t size, const uint8_t* stored,
                              ZelUnpackBuffer* output) {
  MatchEngine& engine = RequireEngine(module);
  ZelUnpackBuffer& buffer = RequireArgument(module, output);
  // A negative size counts as 0; converted directly to size_t, it would become a huge capacity.
  const size_t capacity = buffer.bytes == nullptr ? kMaxUnpackedSizeA : std::max(buffer.size, 0);
  const auto plain = engine.UnpackTemplateCompactA(HostBytes(stored, size), capacity);
  if (!plain) return ZEL_UNPACK_FAILED;

  // Allocated only after unpacking succeeded, so bad input costs no memory. The block is left to
  // the host in buffer.bytes.
  if (buffer.bytes == nullptr) buffer.bytes = static_cast<uint8_t*>(EngineMemory::Allocate(capacity));
  if (buffer.bytes == nullptr) {
    const MemorySite site{.function = static_cast<uint16_t>(Operation::kUnpackTemplateCompactA), .point = 1};
    ReportMemoryRefused(module.host.companionHandle, site, capacity);
    return ZEL_UNPACK_FAILED;
  }
  std::ranges::copy(*plain, buffer.bytes);
  buffer.size = static_cast<int32_t>(plain->size());
  return kZelOk;
}

void UnpackTemplateBatch(ModuleRecord& module, ZelUnpackBatch* batch) {
  MatchEngine& engine = RequireEngine(module);
  // A count of zero or less passes and unpacks nothing.
  Require(module, RequireArgument(module, batch).count <= kZelMaxBatchTemplates, kZelErrorArgument);
  const uint8_t* input = batch->packed;
  uint8_t* output = batch->unpacked;
  for (int i = 0; i < batch->count; ++i) {
    Require(module, output, kZelErrorArgument);
    // Only the first template is preceded by the header. With a header of 16 and packed sizes 100
    // and 80, the first takes bytes 0 to 115 and the second starts at 116.
    const PackOptions options{.headerLength = i == 0 ? batch->headerLength : 0};
    const ByteView stored = HostBytes(input, int64_t{options.headerLength} + batch->packedSizes[i]);
    const Bytes plain = RequireValue(module, engine.UnpackTemplateCompactB(stored, options));
    batch->unpackedSizes[i] = static_cast<int32_t>(plain.size());
    // Results lie back to back: after one of 500 bytes, the next begins at offset 500. A refusal
    // part way leaves the earlier ones written.
    output = std::ranges::copy(plain, output).out;
    input += stored.size();
  }
}

}  // namespace kel
