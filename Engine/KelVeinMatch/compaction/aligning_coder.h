#pragma once

#include <cstddef>
#include <optional>

#include "compaction/line_difference.h"
#include "matching/region_grid.h"
#include "template/page_coding.h"

namespace kel {

/// Codes a capture against the reference after aligning the two with the matcher.
///
/// Only the last step depends on the vein tolerance. The coder keeps what comes before it for each page, so
/// one coder serves any number of encodings of the same pages at the same level, and no others.
class AligningCoder final : public DifferenceCoder {
 public:
  std::optional<Variant> AlignAndCodeDiffPage(size_t pageIndex, const SegmentList& veins,
                                              const SegmentList& outline, const VariantReference& reference,
                                              const PageEncodeOptions& options, ErrorRecord& error) override;

 private:
  struct AlignedPage {
    BlockRect window;  ///< Where on the reference the two agree best.
    LineDifference difference;
  };

  static std::optional<AlignedPage> AlignPage(const SegmentList& veins, const SegmentList& outline,
                                              const VariantReference& reference, int level,
                                              ErrorRecord& error);

  EngineVector<std::optional<AlignedPage>> pages_;  // By page index.
};

}  // namespace kel
