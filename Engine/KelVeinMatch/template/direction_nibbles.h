// The run-length code of chain directions. Nibbles 0 to 7 are directions; one nibble from 8 up repeats the
// last direction, and two in a row repeat the last one to four directions.
#pragma once

#include <cstddef>
#include <optional>

#include "base/bytes.h"
#include "base/error_record.h"
#include "template/nibble_string.h"

namespace kel {

/// Codes directions (each 0 to 7), greedily taking the repeat that covers most.
NibbleString EncodeDirectionNibbles(ByteView directions);

/// Expands the first `nibbleCount` nibbles of `bytes`, which must hold that many. Code 259 for a repeat of
/// directions that are not there, or for more than `maxDirections`.
std::optional<Bytes> DecodeDirectionNibbles(ByteView bytes, size_t nibbleCount, size_t maxDirections,
                                            ErrorRecord& error);

}  // namespace kel
