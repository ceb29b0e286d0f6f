// An optional table of blank diagnostic images, one entry per pair of records.
#pragma once

#include <array>
#include <span>

#include "base/bytes.h"
#include "matching/match_record.h"

namespace kel {

/// The `enable` value of a table that is switched off.
inline constexpr int kPairDetailsOff = -1;

/// An image of interleaved channels.
struct DetailImage {
  Size size;
  int channels = 0;
  Bytes pixels;
};

using PairDetailEntry = std::array<DetailImage, 11>;

struct PairDetailTable {
  int rows = 0;     ///< Records of the first array.
  int columns = 0;  ///< Records of the second array.
  int enable = kPairDetailsOff;
  EngineVector<PairDetailEntry> entries;  ///< Row by row.
};

/// Replaces the entries with white ones for every pair. The fifth image of an entry has the size of the first
/// record in mode 0 and of the second in mode 1, and is empty otherwise. Code 2 for an empty array.
Status BuildPairDetailTable(std::span<const MatchRecord> first, std::span<const MatchRecord> second,
                            PairDetailTable& table, int mode, ErrorRecord& error);

/// Releases the entries and keeps the header.
void FreePairDetailTable(PairDetailTable& table);

}  // namespace kel
