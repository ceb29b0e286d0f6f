// What the memory families and the table of records tell each other. Not for hosts.
#pragma once

#include <cstdint>

/// An `LLCMAlloc` block for a record. However it is freed, its record's handle ends with it.
void* AllocateRecordBlock(uint64_t size);

/// Called by the memory families as such a block is freed.
void ForgetRecord(const void* record) noexcept;
