// What the host can ask about a record.
#include <utility>

#include "module/failure.h"
#include "module/record_info.h"
#include "zel_match.h"

using namespace kel;

namespace {

bool HasData(const BIR* record) { return record != nullptr && record->data != nullptr; }

/// These calls answer with their code alone, even when a record cannot be parsed.
class UntracedCall {
 public:
  explicit UntracedCall(ZelModule handle) : module_(ModuleOf(handle)) {
    if (module_ != nullptr) traceEnabled_ = std::exchange(module_->host.traceEnabled, 0);
  }
  UntracedCall(const UntracedCall&) = delete;
  UntracedCall& operator=(const UntracedCall&) = delete;
  ~UntracedCall() {
    if (module_ != nullptr) module_->host.traceEnabled = traceEnabled_;
  }

 private:
  ModuleRecord* module_;
  uint32_t traceEnabled_ = 0;
};

}  // namespace

uint32_t ZelMatch_GetBIRInfo(ZelModule handle, uint32_t item, BIR* record, void* buffer, uint32_t* size) {
  const UntracedCall untraced(handle);
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!module.engine) return kZelErrorNoModule;
    if (!HasData(record)) return kZelErrorArgument;
    return GetRecordItem(module, item, *record, buffer, size);
  });
}

uint32_t ZelMatch_GetBIRInfo2(ZelModule handle, BIR* record, uint32_t capacity, uint8_t* bitmap,
                              ZelRecordStatus* status, uint32_t* bitmapMade) {
  if (bitmapMade != nullptr) *bitmapMade = 0;
  const UntracedCall untraced(handle);
  return RunExport(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!module.engine) return kZelErrorNoModule;
    if (!HasData(record) || bitmap == nullptr || status == nullptr || bitmapMade == nullptr) {
      return kZelErrorArgument;
    }
    return RenderRecord(module, *record, {bitmap, capacity}, *status, *bitmapMade);
  });
}
