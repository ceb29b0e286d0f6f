// Dense lines stored as a start point and one direction per step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "base/byte_stream.h"
#include "base/outcome.h"
#include "imaging/segment_list.h"

namespace kel {

/// One chain. Directions run anticlockwise on the screen from 0 (right) to 7 (down and right).
struct ChainRecord {
  Point start;
  uint8_t val = 0;
  Bytes directions;  ///< At most 255.

  friend bool operator==(const ChainRecord&, const ChainRecord&) = default;
};

/// The representation that extraction writes by default.
struct ChainCode {
  ListSize size;
  ListOffset offset;
  EngineVector<ChainRecord> chains;

  friend bool operator==(const ChainCode&, const ChainCode&) = default;
};

/// One chain at double resolution.
struct OldChainRecord {
  int16_t x0 = 0;
  int16_t y0 = 0;
  int16_t val = 0;   ///< The segment's value in the low byte; bit 8 marks a chain of the outline.
  Bytes directions;  ///< At most 65535.

  friend bool operator==(const OldChainRecord&, const OldChainRecord&) = default;
};

/// The older representation: double resolution, vein lines and outline in one page.
struct OldChainCode {
  uint16_t sizex = 0;
  uint16_t sizey = 0;
  int16_t back = 0;  ///< Carried along, never interpreted.
  EngineVector<OldChainRecord> chains;

  friend bool operator==(const OldChainCode&, const OldChainCode&) = default;
};

/// Which chains of an `OldChainCode` are meant.
enum class OldChainRole { kVein, kOutline };

/// Codes dense chains, splitting those of more than 256 points. Code 2 unless the list is dense, 259 for
/// a step that is not to a neighbour.
std::optional<ChainCode> SegmentListToChainCode(const SegmentList& lines, ErrorRecord& error);

/// One dense segment per chain; code 259 when a chain leaves 0 to 255.
std::optional<SegmentList> ChainCodeToSegmentList(const ChainCode& code, ErrorRecord& error);

/// Vein lines start `code` afresh; outline chains are appended to it. A chain of more than 65535 directions
/// is refused with code 259, and `code` is then emptied, the chains it held before included.
Status SegmentListToOldChainCode(const SegmentList& lines, OldChainRole role, OldChainCode& code,
                                 ErrorRecord& error);

/// The chains of one role at half resolution. Diagonal steps up-right and down-left gain a corner point.
std::optional<SegmentList> OldChainCodeToSegmentList(const OldChainCode& code, OldChainRole role,
                                                     ErrorRecord& error);

/// The page bodies. A reader gives nothing when the data ends early.
Status WriteChainCode(ByteWriter& out, const ChainCode& code, ErrorRecord& error);
Outcome<ChainCode> ReadChainCode(ByteReader& in, ErrorRecord& error);
/// Also refuses a chain of more than `maxNibbles` nibbles, with code 259.
Outcome<ChainCode> ReadChainCode(ByteReader& in, size_t maxNibbles, ErrorRecord& error);
Status WriteOldChainCode(ByteWriter& out, const OldChainCode& code, ErrorRecord& error);
Outcome<OldChainCode> ReadOldChainCode(ByteReader& in, ErrorRecord& error);

/// Text dumps, one line per chain.
void DumpChainCode(std::FILE& out, const ChainCode& code);
void DumpOldChainCode(std::FILE& out, const OldChainCode& code);

}  // namespace kel
