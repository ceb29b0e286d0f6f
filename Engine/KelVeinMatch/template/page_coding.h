// The two passes between the dense lines that the library uses and the stored form of each page.
#pragma once

#include <cstddef>
#include <optional>

#include "base/error_record.h"
#include "template/page_list.h"

namespace kel {

/// How much detail the lossy page forms give up. All distances are in pixels.
struct PageEncodeOptions {
  double veinTolerance = 1.0;  ///< Of vector and variant lines.
  int level = 4;               ///< Within which a reference line explains a new one; above 0 for variants.
  double lineTolerance = 6.0;  ///< Of the outline.
  double maskTolerance = 4.0;  ///< Of traced mask contours.
};

/// The pages that variants are coded against. Valid until the list gains or loses a page.
struct VariantReference {
  size_t index = 0;                      ///< Of the first vein page.
  const SegmentList* veins = nullptr;    ///< Its lines.
  const SegmentList* outline = nullptr;  ///< The dense chains of the line page after it.
  MaskPage* mask = nullptr;              ///< The mask page after it; null without one of its size.
};

/// Empty when the list has no vein page with a line page after it.
std::optional<VariantReference> FindReferencePages(PageList& pages);

/// Codes a capture as a difference against the reference. That takes the matcher, which builds on this layer.
class DifferenceCoder {
 public:
  virtual ~DifferenceCoder() = default;

  /// `veins` and `outline` are the dense lines of the page now at `pageIndex`, under which the coder may
  /// cache its alignment. The outline and both reference lists have segments. A mask that is only marked
  /// may be given its place.
  virtual std::optional<Variant> AlignAndCodeDiffPage(size_t pageIndex, const SegmentList& veins,
                                                      const SegmentList& outline,
                                                      const VariantReference& reference,
                                                      const PageEncodeOptions& options,
                                                      ErrorRecord& error) = 0;
};

/// Brings every page into its stored form, vein pages into `kind`. Variants consume the later line pages
/// and cut the mask out of the reference, so a list is encoded only once. `coder` may be null unless a
/// difference has to be coded (code 2).
Status EncodePageList(VeinKind kind, const PageEncodeOptions& options, DifferenceCoder* coder,
                      PageList& pages, ErrorRecord& error);

/// Rebuilds the dense lines of pages that were just read. An old chain code also yields its line page.
Status DecodePageList(PageList& pages, ErrorRecord& error);

}  // namespace kel
