// What the host can ask about a record.
#include <utility>

#include "module/failure.h"
#include "module/record_info.h"
#include "zel_match.h"

using namespace kel;

namespace {

bool HasData(const BIR* record) { return record != nullptr && record->data != nullptr; }

/// These calls answer with their code alone, even when a record cannot be parsed: the trace is off while
/// they hold the module.
template <typename Body>
uint32_t RunUntraced(ZelModule handle, Body&& body) noexcept {
  return RunExport(handle, [&](ModuleRecord& module) {
    const uint32_t traceEnabled = std::exchange(module.host.traceEnabled, 0);
    const uint32_t code = CatchFailure(module, [&] { return body(module); });
    module.host.traceEnabled = traceEnabled;
    return code;
  });
}

}  // namespace

uint32_t ZelMatch_GetBIRInfo(ZelModule handle, uint32_t item, BIR* record, void* buffer, uint32_t* size) {
  return RunUntraced(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!module.engine) return kZelErrorNoModule;
    if (!HasData(record)) return kZelErrorArgument;
    return GetRecordItem(module, item, *record, buffer, size);
  });
}

uint32_t ZelMatch_GetBIRInfo2(ZelModule handle, BIR* record, uint32_t capacity, uint8_t* bitmap,
                              ZelRecordStatus* status, uint32_t* bitmapMade) {
  if (bitmapMade != nullptr) *bitmapMade = 0;
  return RunUntraced(handle, [&](ModuleRecord& module) -> uint32_t {
    if (!module.engine) return kZelErrorNoModule;
    if (!HasData(record) || bitmap == nullptr || status == nullptr || bitmapMade == nullptr) {
      return kZelErrorArgument;
    }
    return RenderRecord(module, *record, {bitmap, capacity}, *status, *bitmapMade);
  });
}
