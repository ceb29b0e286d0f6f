// Stored templates through the two unpacking commands. Every buffer has exactly the size that the host
// promises, so that the sanitizer sees any byte beyond it. The first byte chooses the command and its
// arguments; the rest is the stored data.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "host/session.h"
#include "zel_companion.h"

namespace {

using Block = std::vector<uint8_t>;

void Expect(bool condition) {
  if (!condition) std::abort();
}

uint32_t SendUnpackCompact(ZelModule module, Block& stored, ZelUnpackBuffer& buffer) {
  return ZelMatch_ProcessSub(module, kZelCommandUnpackCompact, reinterpret_cast<void*>(stored.size()),
                             stored.data(), &buffer);
}

/// What the library unpacks into a buffer of its own fits one of exactly that size, and no smaller one.
void FuzzCompact(ZelModule module, Block stored) {
  ZelUnpackBuffer own{};
  const uint32_t code = SendUnpackCompact(module, stored, own);
  Expect(code == (own.bytes != nullptr ? uint32_t{kZelOk} : ZEL_UNPACK_FAILED));
  if (code != kZelOk) return;

  Block exact(own.size);
  ZelUnpackBuffer given{own.size, exact.data()};
  Expect(SendUnpackCompact(module, stored, given) == kZelOk &&
         std::equal(exact.begin(), exact.end(), own.bytes));
  given = {own.size - 1, exact.data() + 1};
  Expect(SendUnpackCompact(module, stored, given) == ZEL_UNPACK_FAILED);
  HVfree(own.bytes);
}

/// The data is one header and `count` templates of equal size.
void FuzzBatch(ZelModule module, const Block& stored, int count, int headerLength) {
  Block unpacked(static_cast<size_t>(count) * kZelUnpackedBatchEntrySize);
  ZelUnpackBatch batch{};
  batch.headerLength = headerLength;
  batch.count = count;
  batch.packed = stored.data();
  batch.unpacked = unpacked.data();
  const int rest = static_cast<int>(stored.size()) - headerLength;
  std::ranges::fill(batch.packedSizes, rest < 0 ? rest : rest / count);

  const uint32_t code = ZelMatch_ProcessSub(module, kZelCommandUnpackBatch, &batch, nullptr, nullptr);
  Expect(code == kZelOk || code == kZelErrorProcessing);
  Expect(std::ranges::max(batch.unpackedSizes) <= static_cast<int32_t>(kZelUnpackedBatchEntrySize));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const example::Session kSession;
  if (size == 0) return 0;
  const int choice = data[0];
  const Block stored(data + 1, data + size);
  if (choice % 2 == 0) {
    FuzzCompact(kSession, stored);
  } else {
    FuzzBatch(kSession, stored, choice / 2 % kZelMaxBatchTemplates + 1, choice / 8);
  }
  return 0;
}
