/*
 * Expresses a capture as its difference from a reference. The matcher aligns the two, the
 * capture's veins are redrawn in the reference's coordinates, and the lines added and deleted are
 * taken from there. That result and the best window are cached by page index, so a repeated call
 * only places the mask again and simplifies the added lines with its own tolerance.
 */
#include "compaction/aligning_coder.h"

#include <utility>

#include "compaction/line_raster.h"
#include "imaging/polyline.h"
#include "matching/all_pairs.h"
#include "template/mask_page.h"

namespace kel {
namespace {

constexpr SourceFile kFile{31};

/// Places a mask that is only marked as far from the best window as it can be.
void SetCornerMaskFromMatch(const BlockRect& window, const VariantReference& reference) {
  if (reference.mask == nullptr || reference.mask->attr < MaskForm::kMarked) return;
  SetMaskCorner({window.x0, window.y0, window.x1, window.y1}, *reference.veins, *reference.mask);
}

/// An empty image when the reference has no mask of its size.
std::optional<Image> RenderReferenceMask(const VariantReference& reference, ErrorRecord& error) {
  if (reference.mask == nullptr) return Image();
  // A real failure stops the coding, while a page that yields no mask, or one of another size,
  // only means coding without a mask.
  auto mask = RenderMaskPage(*reference.mask, error);
  if (mask.Failed()) return kFailed;
  return mask && mask->GetSize() == Size(reference.veins->size) ? std::move(*mask) : Image();
}

}  // namespace

std::optional<AligningCoder::AlignedPage> AligningCoder::AlignPage(const SegmentList& veins,
                                                                   const SegmentList& outline,
                                                                   const VariantReference& reference,
                                                                   int level, ErrorRecord& error) {
  MatchParams params{.momentSetting = kBuildMomentGrid};
  // The capture goes first and the stored reference second, whatever the side names suggest; the
  // mapping below therefore leads from capture to reference.
  const auto first = PrepareMatchRecord(MatchSide::kReference, veins, outline, {}, params, error);
  if (!first) return kFailed;
  const auto second =
      PrepareMatchRecord(MatchSide::kInput, *reference.veins, *reference.outline, {}, params, error);
  if (!second) return kFailed;
  MatchResult match = InitMatchResult(params);
  if (!MatchAllRecordPairsByFormat({&*first, 1}, {&*second, 1}, match, params, nullptr, error)) {
    return kFailed;
  }

  const auto mapping = MapFirstOntoSecond(match, first->size, second->size);
  if (!mapping) return Fail(kFile, ErrorCode::kStepFailed, error);
  const auto mapped =
      RasterizeSegmentList(veins, CopySegmentListHeader(*reference.veins), *mapping, level, error);
  if (!mapped) return kFailed;

  // Taken from the second record's cells, so the window is in the reference's coordinates, as the
  // mask is.
  const BlockRect window =
      CalcBlockRect(second->region, match.windowCells.second, kDistanceWindowSpan, match.scale);
  // Must come before the rendering, which would otherwise draw the mask with its corner not yet
  // placed.
  SetCornerMaskFromMatch(window, reference);
  const auto mask = RenderReferenceMask(reference, error);
  if (!mask) return kFailed;
  auto difference = CodeDiffLines(*mapped, *second, *mask, level, error);
  if (!difference) return kFailed;
  return AlignedPage{window, std::move(*difference)};
}

std::optional<Variant> AligningCoder::AlignAndCodeDiffPage(size_t pageIndex, const SegmentList& veins,
                                                           const SegmentList& outline,
                                                           const VariantReference& reference,
                                                           const PageEncodeOptions& options,
                                                           ErrorRecord& error) {
  const StageScope stage(kFile, error);
  // Pages may arrive in any order; the slots skipped stay empty until their turn.
  if (pageIndex >= pages_.size()) pages_.resize(pageIndex + 1);
  auto& page = pages_[pageIndex];
  if (page) {
    // The mask belongs to the reference passed in this time, so it has to be placed again although
    // the alignment is known.
    SetCornerMaskFromMatch(page->window, reference);
  } else {
    // A failure leaves the slot empty, and a later call tries the alignment again.
    page = AlignPage(veins, outline, reference, options.level, error);
    if (!page) return kFailed;
  }
  // Works from the cached lines without consuming them, as the next tolerance needs them whole.
  auto lines = SimplifySegmentList(page->difference.added, options.veinTolerance, error);
  if (!lines) return kFailed;
  return Variant{std::move(*lines), page->difference.deleted};
}

}  // namespace kel
