// The two memory families. Each block is preceded by its size and family, so that leaks and blocks freed by
// the wrong family show, and by whether it holds a record, whose handle ends with it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

#include "record_blocks.h"
#include "zel_companion.h"
#include "zel_companion_testing.h"

namespace {

enum class Family : uint8_t { kModule, kEngine };

struct alignas(std::max_align_t) BlockHeader {
  int64_t size;
  Family family;
  bool holdsRecord;
};

struct Ledger {
  std::atomic<int64_t> moduleBlocks;
  std::atomic<int64_t> engineBlocks;
  std::atomic<int64_t> liveBytes;
  std::atomic<int64_t> peakBytes;
  std::atomic<int64_t> requests;
  std::atomic<int64_t> wrongFamilyFrees;
  std::atomic<int64_t> requestToRefuse;

  std::atomic<int64_t>& Blocks(Family family) {
    return family == Family::kModule ? moduleBlocks : engineBlocks;
  }
};

Ledger& TheLedger() {
  static constinit Ledger ledger{};
  return ledger;
}

// The counters order nothing. Were they to, they would hide data races from the thread sanitizer.
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint64_t kLargestBlock = std::numeric_limits<int64_t>::max() / 2;

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

void* Allocate(Family family, uint64_t size, bool holdsRecord = false) {
  Ledger& ledger = TheLedger();
  const int64_t request = ledger.requests.fetch_add(1, kRelaxed) + 1;
  if (request == ledger.requestToRefuse.load(kRelaxed) || size > kLargestBlock) return nullptr;
  void* memory = ::operator new(sizeof(BlockHeader) + size, std::nothrow);
  if (memory == nullptr) return nullptr;

  auto* header = new (memory) BlockHeader{static_cast<int64_t>(size), family, holdsRecord};
  ledger.Blocks(family).fetch_add(1, kRelaxed);
  const int64_t live = ledger.liveBytes.fetch_add(header->size, kRelaxed) + header->size;
  int64_t peak = ledger.peakBytes.load(kRelaxed);
  while (live > peak && !ledger.peakBytes.compare_exchange_weak(peak, live, kRelaxed)) {
  }
  return header + 1;
}

void Free(Family family, void* block) {
  if (block == nullptr) return;
  Ledger& ledger = TheLedger();
  BlockHeader* header = HeaderOf(block);
  if (header->holdsRecord) ForgetRecord(block);
  if (header->family != family) ledger.wrongFamilyFrees.fetch_add(1, kRelaxed);
  ledger.Blocks(header->family).fetch_sub(1, kRelaxed);
  ledger.liveBytes.fetch_sub(header->size, kRelaxed);
  ::operator delete(header);
}

// The block always moves, so a pointer kept across a resize fails in every test run rather than in a few.
void* Reallocate(Family family, void* block, uint64_t size) {
  void* moved = Allocate(family, size);
  if (moved == nullptr || block == nullptr) return moved;
  std::memcpy(moved, block, std::min(size, static_cast<uint64_t>(HeaderOf(block)->size)));
  Free(family, block);
  return moved;
}

}  // namespace

void* AllocateRecordBlock(uint64_t size) { return Allocate(Family::kModule, size, true); }

void* LLCMAlloc(uint64_t size) { return Allocate(Family::kModule, size); }
void* LLCReAlloc(void* block, uint64_t size) { return Reallocate(Family::kModule, block, size); }
void LLCSafeFree(void* block) { Free(Family::kModule, block); }

void* HVmalloc(uint64_t size) { return Allocate(Family::kEngine, size); }
void* HVrealloc(void* block, uint64_t size) { return Reallocate(Family::kEngine, block, size); }
void HVfree(void* block) { Free(Family::kEngine, block); }

ZelMemoryCounts ZelTest_GetMemoryCounts() {
  const Ledger& ledger = TheLedger();
  return {.moduleBlocks = ledger.moduleBlocks,
          .engineBlocks = ledger.engineBlocks,
          .liveBytes = ledger.liveBytes,
          .peakBytes = ledger.peakBytes,
          .requests = ledger.requests,
          .wrongFamilyFrees = ledger.wrongFamilyFrees};
}

void ZelTest_ResetPeak() { TheLedger().peakBytes = TheLedger().liveBytes.load(); }

void ZelTest_RefuseAllocation(int64_t n) {
  TheLedger().requestToRefuse = n > 0 ? TheLedger().requests + n : 0;
}
