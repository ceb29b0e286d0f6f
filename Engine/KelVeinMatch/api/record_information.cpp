// What the host can ask about a record.
#include "module/failure.h"
#include "module/record_info.h"
#include "zel_match.h"

using namespace kel;

namespace {

bool HasData(const BIR* record) { return record != nullptr && record->data != nullptr; }

}  // namespace

uint32_t ZelMatch_GetBIRInfo(ZelModule handle, uint32_t item, BIR* record, void* buffer, uint32_t* size) {
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!module.engine) return kZelErrorNoModule;
    if (!HasData(record)) return kZelErrorArgument;
    return GetRecordItem(module, item, *record, buffer, size);
  });
}

uint32_t ZelMatch_GetBIRInfo2(ZelModule handle, BIR* record, uint32_t capacity, uint8_t* bitmap,
                              ZelRecordStatus* status, uint32_t* bitmapMade) {
  if (bitmapMade != nullptr) *bitmapMade = 0;
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!module.engine) return kZelErrorNoModule;
    if (!HasData(record) || bitmap == nullptr || status == nullptr || bitmapMade == nullptr) {
      return kZelErrorArgument;
    }
    return RenderRecord(module, *record, {bitmap, capacity}, *status, *bitmapMade);
  });
}
