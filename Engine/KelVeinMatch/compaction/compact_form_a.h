// Compact form A, for small templates of variant pages.
#pragma once

#include <cstddef>
#include <optional>

#include "base/bytes.h"
#include "base/error_record.h"

namespace kel {

/// The most bytes that packing takes and gives.
inline constexpr size_t kMaxFormASize = 1024;

/// Packs the variant, line and mask pages, and copies all others. The lines lose their order, and the mask
/// its shape. Code 259 for what the form cannot carry, 2 beyond `kMaxFormASize`.
std::optional<Bytes> PackPageStreamA(ByteView stream, ErrorRecord& error);

/// Code 259 for inconsistent data, 2 for a result of more than `capacity` bytes.
std::optional<Bytes> UnpackPageStreamA(ByteView stream, size_t capacity, ErrorRecord& error);

}  // namespace kel
