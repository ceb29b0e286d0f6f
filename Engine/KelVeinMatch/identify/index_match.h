// Ranking candidates by the 1:N index alone, from records that hold nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "module/module_record.h"

namespace kel {

/// Writes the index match record of an enrolled record's data, and returns its length. Refuses with
/// `kZelErrorArgument` or `kZelErrorProcessing`, and then leaves the buffer alone. Needs an engine.
size_t CreateIndexMatchRecord(ModuleRecord& module, const void* recordData, MutableByteView buffer);

/// The arguments of `ZelMatch_IdentifyIndexMatch`. All pointers are the host's.
struct IndexMatchRequest {
  uint32_t selection = kZelSelectAll;
  const InputBIR* probe = nullptr;
  std::span<const void* const> records;
  uint32_t capacity = 0;  ///< Of both outputs.
  uint32_t* numbers = nullptr;
  uint32_t* ranks = nullptr;
};

/// Fills the outputs, sends the log, and returns how many candidates are kept. Fails by `Refuse` or
/// `HostAbort`, before any output is written. Needs an engine.
uint32_t IdentifyIndexMatch(ModuleRecord& module, const IndexMatchRequest& request);

}  // namespace kel
