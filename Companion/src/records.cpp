// Records and their handles.
//
// K8WR6MAT frees records itself, so there can be no table of live handles. A handle is the record's address
// with the lowest bit set, which also keeps its low 32 bits from ever reading as "no record".
#include <algorithm>
#include <limits>
#include <new>

#include "zel_companion.h"

namespace {

constexpr BIRHandle kHandleMark = 1;

}  // namespace

BIRHandle Zel_GetHandleFromBIR(const BIR* record) {
  return record != nullptr ? reinterpret_cast<uintptr_t>(record) | kHandleMark : 0;
}

uint32_t Zel_GetBIRFromHandle(BIRHandle handle, BIR** record) {
  if (record == nullptr) return kZelCompanionBadArgument;
  *record = nullptr;
  if (handle == kHandleMark || handle % alignof(BIR) != kHandleMark) return kZelCompanionBadHandle;
  *record = reinterpret_cast<BIR*>(handle - kHandleMark);
  return 0;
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
  void* block = LLCMAlloc(sizeof(BIR));
  *record = block != nullptr ? new (block) BIR{.length = kZelBirHeaderSize} : nullptr;
  return block != nullptr ? 0 : uint32_t{kZelCompanionNoMemory};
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
  BIR* record = nullptr;
  if (Zel_GetBIRFromHandle(handle, &record) != 0) return;
  LLCSafeFree(record->data);
  LLCSafeFree(record);
}
