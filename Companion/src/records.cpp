// Records and their handles.
//
// The table knows every live record. A handle is a serial number that is never given out again, so a handle
// whose record has been freed, or that was never given out, is refused and never names another record. A
// record may also end by `LLCSafeFree`, as K8WR6MAT frees records, so the memory families tell the table.
#include <algorithm>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

#include "record_blocks.h"
#include "zel_companion.h"

namespace {

class RecordTable {
 public:
  /// The record's new handle, or 0 without memory.
  BIRHandle Add(BIR* record) {
    const std::lock_guard guard(mutex_);
    // Nor do its low 32 bits ever read as "no record".
    do {
      ++last_;
    } while (static_cast<uint32_t>(last_) == 0);
    try {
      byHandle_.emplace(last_, record);
      try {
        byRecord_.emplace(record, last_);
      } catch (const std::bad_alloc&) {
        byHandle_.erase(last_);
        throw;
      }
    } catch (const std::bad_alloc&) {
      return 0;
    }
    return last_;
  }

  /// 0 for a record that is not live.
  BIRHandle HandleOf(const void* record) {
    const std::lock_guard guard(mutex_);
    const auto found = byRecord_.find(record);
    return found != byRecord_.end() ? found->second : 0;
  }

  /// Null for a handle that names no live record.
  BIR* RecordOf(BIRHandle handle) {
    const std::lock_guard guard(mutex_);
    const auto found = byHandle_.find(handle);
    return found != byHandle_.end() ? found->second : nullptr;
  }

  /// The same, and the handle ends.
  BIR* Take(BIRHandle handle) {
    const std::lock_guard guard(mutex_);
    const auto found = byHandle_.find(handle);
    if (found == byHandle_.end()) return nullptr;
    BIR* record = found->second;
    byRecord_.erase(record);
    byHandle_.erase(found);
    return record;
  }

  void Remove(const void* record) {
    const std::lock_guard guard(mutex_);
    const auto found = byRecord_.find(record);
    if (found == byRecord_.end()) return;
    byHandle_.erase(found->second);
    byRecord_.erase(found);
  }

 private:
  std::mutex mutex_;
  BIRHandle last_ = 0;
  std::unordered_map<BIRHandle, BIR*> byHandle_;
  std::unordered_map<const void*, BIRHandle> byRecord_;
};

// Never destroyed: records may still be freed while the program ends.
RecordTable& TheTable() {
  static auto* const table = new RecordTable;
  return *table;
}

}  // namespace

void ForgetRecord(const void* record) noexcept { TheTable().Remove(record); }

BIRHandle Zel_GetHandleFromBIR(const BIR* record) {
  return record != nullptr ? TheTable().HandleOf(record) : 0;
}

uint32_t Zel_GetBIRFromHandle(BIRHandle handle, BIR** record) {
  if (record == nullptr) return kZelCompanionBadArgument;
  *record = TheTable().RecordOf(handle);
  return *record != nullptr ? 0 : uint32_t{kZelCompanionBadHandle};
}

uint32_t Zel_GetBIRPtr(const InputBIR* input, BIR** record) {
  if (record == nullptr) return kZelCompanionBadArgument;
  *record = nullptr;
  if (input == nullptr || input->record == nullptr) return kZelCompanionBadArgument;
  switch (input->form) {
    case kZelInputHandle:
      return Zel_GetBIRFromHandle(*static_cast<const BIRHandle*>(input->record), record);
    case kZelInputRecord:
      *record = const_cast<BIR*>(static_cast<const BIR*>(input->record));
      return 0;
    default:
      return kZelCompanionBadArgument;
  }
}

uint32_t Zel_AllocEmptyBIR(BIR** record) {
  if (record == nullptr) return kZelCompanionBadArgument;
  *record = nullptr;
  void* block = AllocateRecordBlock(sizeof(BIR));
  if (block == nullptr) return kZelCompanionNoMemory;
  auto* made = new (block) BIR{.length = kZelBirHeaderSize};
  if (TheTable().Add(made) == 0) {
    LLCSafeFree(block);
    return kZelCompanionNoMemory;
  }
  *record = made;
  return 0;
}

uint32_t Zel_CreateBIR(const void* data, uint32_t size, BIRHandle* handle) {
  if (handle == nullptr) return kZelCompanionBadArgument;
  *handle = 0;
  if (data == nullptr || size > std::numeric_limits<uint32_t>::max() - kZelBirHeaderSize) {
    return kZelCompanionBadArgument;
  }
  BIR* record = nullptr;
  if (const uint32_t code = Zel_AllocEmptyBIR(&record)) return code;
  record->data = static_cast<uint8_t*>(LLCMAlloc(size));
  if (record->data == nullptr) {
    LLCSafeFree(record);
    return kZelCompanionNoMemory;
  }
  std::copy_n(static_cast<const uint8_t*>(data), size, record->data);
  record->length += size;
  *handle = Zel_GetHandleFromBIR(record);
  return 0;
}

void Zel_FreeBIR(BIRHandle handle) {
  BIR* record = TheTable().Take(handle);
  if (record == nullptr) return;
  LLCSafeFree(record->data);
  LLCSafeFree(record);
}
