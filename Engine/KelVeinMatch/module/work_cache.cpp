#include "module/work_cache.h"

#include <algorithm>
#include <utility>

#include "module/failure.h"
#include "platform/companion.h"

namespace kel {
namespace {

constexpr MemorySite kMatchDataSite{6, 1};
constexpr MemorySite kMatchCountsSite{6, 2};
constexpr MemorySite kWorkRecordSite{8, 1};
constexpr MemorySite kTableSite{8, 2};

auto FindSlot(WorkRecordTable& table, const uint8_t* key) {
  return std::ranges::find_if(table.entries, [key](const auto& work) { return work->key == key; });
}

/// Whether the companion library has freed the record: it knew the record, and its handle names none now.
bool IsFreed(const BIRWorkRecord& work) {
  BIR* record = nullptr;
  return work.owner != 0 && (Zel_GetBIRFromHandle(work.owner, &record) != 0 || record == nullptr);
}

/// A table that has shrunk looks again before it has grown back to its former size.
void NoteShrinking(WorkRecordTable& table) {
  table.sweepSize = std::clamp(2 * table.entries.size(), WorkRecordTable::kFirstSweepSize, table.sweepSize);
}

/// Unlike `clear`, gives the memory back.
template <typename T>
void Release(ModuleVector<T>& vector) {
  ModuleVector<T>().swap(vector);
}

}  // namespace

BIRWorkRecord* FindBIRWorkRecord(ModuleRecord& module, const uint8_t* key) {
  const auto slot = FindSlot(module.workRecords, key);
  return slot != module.workRecords.entries.end() ? slot->get() : nullptr;
}

BIRWorkRecord& FindOrCreateBIRWorkRecord(ModuleRecord& module, const uint8_t* key, BIRHandle owner) {
  if (BIRWorkRecord* known = FindBIRWorkRecord(module, key)) {
    // A `BIR` without a handle whose data is that of a live record is the host's copy of it, and so is that
    // record. Otherwise the work record is what another record left: without a handle, nothing tells the
    // record that left it from another one later at the same address.
    if (owner != 0 ? known->owner == owner : LiveOwner(*known) != nullptr) return *known;
    ReleaseBIRWorkRecord(module, key);
  }
  if (module.workRecords.entries.size() >= module.workRecords.sweepSize) ForgetFreedRecords(module);
  auto work = AllocateAt(module, kWorkRecordSite, [] { return MakeModulePtr<BIRWorkRecord>(); });
  work->key = key;
  work->owner = owner;
  try {
    BIRWorkRecord& added = *module.workRecords.entries.emplace_back(std::move(work));
    module.workRecords.holdsUnknown |= owner == 0;
    return added;
  } catch (const std::bad_alloc&) {
    ReportMemoryRefused(module.host.companionHandle, kTableSite, 0);
    Refuse(module, kZelErrorMemory);
  }
}

BIR* LiveOwner(const BIRWorkRecord& work) {
  BIR* record = nullptr;
  if (work.owner == 0 || Zel_GetBIRFromHandle(work.owner, &record) != 0) return nullptr;
  return record != nullptr && record->data == work.key ? record : nullptr;
}

void ReleaseBIRWorkRecord(ModuleRecord& module, const uint8_t* key) noexcept {
  WorkRecordTable& table = module.workRecords;
  const auto slot = FindSlot(table, key);
  if (slot == table.entries.end()) return;
  table.entries.erase(slot);
  NoteShrinking(table);
}

void ForgetFreedRecords(ModuleRecord& module) noexcept {
  WorkRecordTable& table = module.workRecords;
  std::erase_if(table.entries, [](const auto& work) { return IsFreed(*work); });
  table.sweepSize = std::max(WorkRecordTable::kFirstSweepSize, 2 * table.entries.size());
}

void ForgetHostBuiltRecords(ModuleRecord& module) noexcept {
  WorkRecordTable& table = module.workRecords;
  if (!table.holdsUnknown) return;
  std::erase_if(table.entries, [](const auto& work) { return work->owner == 0; });
  table.holdsUnknown = false;
  NoteShrinking(table);
}

void FreeBlockList(BIRWorkRecord& work) { Release(work.rawCaptures); }

void FreeBIRWorkRecord(BIRWorkRecord& work) {
  FreeBlockList(work);
  Release(work.matchData);
  Release(work.matchCounts);
  Release(work.processedImage);
  work.image = {};
  work.status = {};
  work.selectedCount = 0;
}

void AllocCandidateArrays(const ModuleRecord& module, BIRWorkRecord& work, size_t blockCount) {
  if (!work.matchData.empty() && !work.matchCounts.empty()) return;
  AllocateAt(module, kMatchDataSite, [&] { work.matchData.assign(blockCount, nullptr); });
  AllocateAt(module, kMatchCountsSite, [&] { work.matchCounts.assign(blockCount, 0); });
}

}  // namespace kel
