// Compact form B, for templates of chain codes. Nothing in a stream says that it has this form.
#pragma once

#include <cstddef>
#include <optional>

#include "base/bytes.h"
#include "base/error_record.h"

namespace kel {

/// Packs the chain-code and line pages, and copies all others. The chains lose their order, and both pages
/// their offset. Code 259 for what the form cannot carry, 2 for a result of more than `capacity` bytes.
std::optional<Bytes> PackPageStreamB(ByteView stream, size_t capacity, ErrorRecord& error);

/// Code 259 for inconsistent data, 2 for a result of more than `capacity` bytes.
std::optional<Bytes> UnpackPageStreamB(ByteView stream, size_t capacity, ErrorRecord& error);

}  // namespace kel
