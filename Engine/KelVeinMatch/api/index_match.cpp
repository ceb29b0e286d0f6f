// Index match records, and ranking by them.
#include "identify/index_match.h"

#include "identify/error_details.h"
#include "identify/host_abort.h"
#include "module/records.h"
#include "zel_match.h"

using namespace kel;

namespace {

/// Unlike the other exports, these two count a missing module among their bad arguments.
template <typename Body>
uint32_t RunIndexExport(ZelModule handle, SearchOperation operation, bool argumentsGiven, Body body,
                        TraceLine line = std::source_location::current()) {
  ModuleRecord* module = ModuleOf(handle);
  if (module == nullptr) {
    SetMatchErrorDetail(HostLink{}, SearchFault::kBadArgument, operation, 0, line);
    return kZelErrorArgument;
  }
  const ExportCall call(*module);
  if (!call.Admits(Nesting::kRefused)) return kZelErrorArgument;
  const auto checked = [&] {
    if (!module->engine || !argumentsGiven) {
      SearchFaults(*module, operation).Refuse(SearchFault::kBadArgument, kZelErrorArgument, line);
    }
    body(*module);
  };
  return CatchAbort(*module, checked, line);
}

}  // namespace

uint32_t ZelMatch_CreateIndexMatchRecord(ZelModule handle, const void* recordData, int32_t* length,
                                         void* buffer) {
  const bool given = recordData != nullptr && length != nullptr && *length > 0 && buffer != nullptr;
  return RunIndexExport(handle, SearchOperation::kCreateIndexRecord, given, [&](ModuleRecord& module) {
    const MutableByteView room(static_cast<uint8_t*>(buffer), *length);
    *length = static_cast<int32_t>(CreateIndexMatchRecord(module, recordData, room));
  });
}

uint32_t ZelMatch_IdentifyIndexMatch(ZelModule handle, const uint32_t* selection, const InputBIR* probe,
                                     int32_t count, const void* const* records, const void* /*reserved6*/,
                                     uint32_t capacity, uint32_t* keptCount, uint32_t* numbers,
                                     uint32_t* ranks) {
  if (keptCount != nullptr) *keptCount = 0;
  const bool given = selection != nullptr && NamesRecord(probe) && count > 0 && records != nullptr &&
                     keptCount != nullptr && numbers != nullptr && ranks != nullptr;
  return RunIndexExport(handle, SearchOperation::kIndexOnly, given, [&](ModuleRecord& module) {
    *keptCount = IdentifyIndexMatch(module, {.selection = *selection,
                                             .probe = probe,
                                             .records = std::span(records, count),
                                             .capacity = capacity,
                                             .numbers = numbers,
                                             .ranks = ranks});
  });
}
