// Re-encodes templates with ever coarser lines until they fit a number of bytes. Each search gives nothing
// when no try fits, or when its data is no template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "base/outcome.h"
#include "template/stream_format.h"

namespace kel {

enum class ReductionSearch {
  kFinest,    ///< Every tolerance of every level, for the finest result that fits.
  kCoarsest,  ///< Only the largest tolerance of the levels that link line ends: can anything fit?
};

/// The template as polylines in at most `budget` bytes.
Outcome<Bytes> ReduceRecordToSize(ByteView stream, int budget, ReductionSearch search, TemplateFormat format,
                                  ErrorRecord& error);

/// The same for several that share the budget: each gets an equal part of what those before it have left.
/// Code 2 without a template or a positive budget.
Outcome<EngineVector<Bytes>> ReduceRecordsToSize(std::span<const ByteView> streams, int budget,
                                                 ReductionSearch search, TemplateFormat format,
                                                 ErrorRecord& error);

/// Where a template whose first page is a variant keeps its flag byte: in the high byte of that page's form.
inline constexpr size_t kFlagByteOffset = 5;

/// In a stored flag byte: the template has compact form A. In the options: it may be given that form.
inline constexpr uint8_t kFlagBytePacked = 1;

struct CompactOptions {
  int firstLimit = 0;  ///< On the plain form, in bytes; below 1 for none.
  uint8_t flagByte = 0;
  uint16_t secondLimit = 0;  ///< On the stored form. Counts only with `kFlagBytePacked`; then 0 is code 259.
  ReductionSearch search = ReductionSearch::kFinest;
};

struct CompactedTemplate {
  Bytes stored;  ///< With its flag byte, and perhaps packed.
  Bytes plain;   ///< With neither, so that it can be decoded.
};

/// Joins captures of one hand into one template, in which the later ones are variants of the first.
Outcome<CompactedTemplate> ReduceTemplateSize(std::span<const ByteView> streams,
                                              const CompactOptions& options, TemplateFormat format,
                                              ErrorRecord& error);

}  // namespace kel
