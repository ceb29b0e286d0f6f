// Index version 4: finer histograms, the two large ones optionally Huffman-coded.
#pragma once

#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "base/error_record.h"
#include "index/block_distance.h"
#include "index/index_page.h"
#include "index/index_result.h"

namespace kel {

/// Which blocks are coded. The number is stored as the coding flags: bit b − 1 stands for block b.
enum class IndexCoding : uint8_t { kNone = 0, kCurvature = 4, kCurvatureAndDirection = 12 };

struct CodedIndexOptions {
  bool shortPage = false;  ///< 534 bytes in place of 1072, which needs both blocks coded.
  IndexCoding coding = IndexCoding::kNone;
};

/// The serialised features of a template; `kInvalidArgument` also when a block cannot be coded.
IndexResult<Bytes> BuildCodedTemplateIndex(ByteView stream, IndexCoding coding, ErrorRecord& error);

/// Copies of one to four templates, each followed by its index page.
IndexResult<EngineVector<Bytes>> AppendCodedIndexToTemplates(std::span<const ByteView> streams,
                                                             const CodedIndexOptions& options,
                                                             ErrorRecord& error);

/// The values of a block of any version. A coded block is decoded into `storage`, to which they then point;
/// `kUnusable` when that fails.
IndexResult<IndexValues> DecodeIndexBlock(IndexBlock block, const IndexPayload& payload, Bytes& storage);

/// `MatchIndex` over all five blocks, however each index codes them.
IndexResult<IndexDistances> MatchCodedIndex(std::span<const ByteView> enrolled, ByteView probe);

}  // namespace kel
