/*
 * Turns the pages of a template from dense lines into their stored forms and back. Encoding walks
 * the list by index and codes variants against the first vein page and the line page after it,
 * whose dense lines have to survive the walk. Two closing steps follow in a fixed order: the mask
 * is cut out of the reference, then variants coded without it mark its remaining segments as
 * deleted. Decoding runs front to back, so the reference has its lines before a later variant
 * needs them.
 */
#include "template/page_coding.h"

#include <numeric>
#include <utility>

#include "imaging/polyline.h"
#include "template/mask_page.h"

namespace kel {
namespace {

constexpr SourceFile kFile{26};
constexpr SourceFile kDiffFile{31};

/// A variant of a dozen bytes stands for a whole copy of the reference. Real templates stay a hundred times
/// below this bound on all copies together; without it, a forged one could claim gigabytes.
constexpr size_t kMaxInheritedBytes = size_t{16} << 20;

// The new lines are complete before `target` changes, so they may be made from `target` itself, as
// the mask cut does.
Status Assign(SegmentList& target, std::optional<SegmentList> lines) {
  if (!lines) return kFailed;
  target = std::move(*lines);
  return kOk;
}

// Erasing a line page shifts just the pages behind the current one, so the indices in
// `standalone_` stay right while pages are encoded in rising order.
class PageEncoder {
 public:
  PageEncoder(VeinKind kind, const PageEncodeOptions& options, DifferenceCoder* coder, PageList& pages)
      : kind_(kind), options_(options), coder_(coder), pages_(pages) {}

  // Simplified lines go to `linelist`, while `seglist` stays dense because later variants are
  // coded against the reference's dense outline.
  Status EncodePage(size_t index, ErrorRecord& error) {
    if (auto* line = std::get_if<LinePage>(&pages_[index])) {
      return Assign(line->linelist, SimplifySegmentList(line->seglist, options_.lineTolerance, error));
    }
    if (auto* mask = std::get_if<MaskPage>(&pages_[index]);
        mask != nullptr && mask->attr == MaskForm::kContours) {
      return Assign(mask->linelist, SimplifySegmentList(mask->seglist, options_.maskTolerance, error));
    }
    if (!std::holds_alternative<VeinPage>(pages_[index])) return kOk;
    if (kind_ == VeinKind::kVariant) return EncodeVariantPage(index, error);
    if (!BuildVeinPage(kind_, options_.veinTolerance, Vein(index), error)) return kFailed;
    return AppendOutlineChains(index, error);
  }

  /// Cuts the mask out of the reference. That waits until all other pages are coded, which may place the
  /// mask.
  Status FinishVariantReference(ErrorRecord& error) {
    const auto reference = FindReferencePages(pages_);
    if (kind_ != VeinKind::kVariant || !reference || reference->mask == nullptr) return kOk;
    const auto mask = RenderMaskPage(*reference->mask, error);
    if (!mask) return Status(!mask.Failed());
    VeinPage& page = Vein(reference->index);
    if (!Assign(page.lines, CutSegmentsByMask(*mask, page.lines, error))) return kFailed;
    return BuildVeinPage(kind_, options_.veinTolerance, page, error);
  }

  /// The decoder adds the reference's lines to every later variant, so those that were coded without it list
  /// all of its segments as deleted: as many as the decoder will see.
  Status DetachStandaloneVariants(ErrorRecord& error) {
    if (standalone_.empty()) return kOk;
    // Restoring works on a copy, so the reference in the list keeps its own lines.
    VeinPage decoded = *FindPage<VeinPage>(pages_);
    if (!RestoreVeinPageSegments(nullptr, decoded, error)) return kFailed;
    for (const size_t index : standalone_) {
      auto& deleted = std::get<Variant>(Vein(index).stored).deleted;
      // With three decoded segments the list becomes 0, 1, 2, which takes away all that the
      // decoder adds from the reference.
      deleted.resize(decoded.lines.segment.size());
      std::iota(deleted.begin(), deleted.end(), uint16_t{0});
    }
    return kOk;
  }

 private:
  VeinPage& Vein(size_t index) { return std::get<VeinPage>(pages_[index]); }

  /// An old chain code carries the outline of the line page after it as well.
  Status AppendOutlineChains(size_t index, ErrorRecord& error) {
    auto* code = std::get_if<OldChainCode>(&Vein(index).stored);
    const auto* line = index + 1 < pages_.size() ? std::get_if<LinePage>(&pages_[index + 1]) : nullptr;
    if (code == nullptr || line == nullptr) return kOk;
    return SegmentListToOldChainCode(line->seglist, OldChainRole::kOutline, *code, error);
  }

  // In a list of vein, line, vein, line the second vein page is at 2 and finds its outline at 3.
  // Once it is coded, page 3 is erased.
  Status EncodeVariantPage(size_t index, ErrorRecord& error) {
    if (options_.level <= 0) return Fail(kDiffFile, ErrorCode::kInvalidArgument, error);
    const auto reference = FindReferencePages(pages_);
    const auto lineIndex = FindPageIndex<LinePage>(pages_, index);
    if (!reference || !lineIndex) return EncodeStandalone(index, error);
    // A reference with a mask is left for `FinishVariantReference`, so that later variants are
    // still coded against its uncut lines. Without a mask it is built at once.
    if (reference->index == index) return reference->mask != nullptr ? kOk : EncodeStandalone(index, error);

    if (!EncodeDiffPage(index, std::get<LinePage>(pages_[*lineIndex]).seglist, *reference, error)) {
      return kFailed;
    }
    // The outline and the pointers in `reference` lead into the list, so the erase comes last; the
    // next variant looks the reference up afresh.
    pages_.erase(pages_.begin() + static_cast<ptrdiff_t>(*lineIndex));
    return kOk;
  }

  Status EncodeDiffPage(size_t index, const SegmentList& outline, const VariantReference& reference,
                        ErrorRecord& error) {
    // The coder requires segments in these three lists. Testing them before `coder_` lets a list
    // without differences to code pass with a null coder.
    if (outline.segment.empty() || reference.veins->segment.empty() || reference.outline->segment.empty()) {
      return EncodeStandalone(index, error);
    }
    if (coder_ == nullptr) return Fail(kDiffFile, ErrorCode::kInvalidArgument, error);
    auto variant =
        coder_->AlignAndCodeDiffPage(index, Vein(index).lines, outline, reference, options_, error);
    if (!variant) return Fail(kDiffFile, ErrorCode::kStepFailed, error);
    Vein(index).stored = std::move(*variant);
    return kOk;
  }

  Status EncodeStandalone(size_t index, ErrorRecord& error) {
    // The first vein page is decoded without a reference, so it has nothing to delete and is not
    // listed.
    if (FindPageIndex<VeinPage>(pages_) != index) standalone_.push_back(index);
    return BuildVeinPage(VeinKind::kVariant, options_.veinTolerance, Vein(index), error);
  }

  VeinKind kind_;
  const PageEncodeOptions& options_;
  DifferenceCoder* coder_;
  PageList& pages_;
  EngineVector<size_t> standalone_;  ///< The later variants that were coded without the reference.
};

// Pages have to be decoded in list order. A line page is inserted behind the vein page at hand,
// hence behind `firstVein_`, so that index stays right.
class PageDecoder {
 public:
  explicit PageDecoder(PageList& pages)
      : pages_(pages), firstVein_(FindPageIndex<VeinPage>(pages).value_or(0)) {}

  /// Gives the number of pages that are done: two when the page also filled a line page.
  std::optional<size_t> DecodePage(size_t index, ErrorRecord& error) {
    if (auto* vein = std::get_if<VeinPage>(&pages_[index])) return DecodeVeinPage(index, *vein, error);
    if (auto* line = std::get_if<LinePage>(&pages_[index])) {
      if (!Assign(line->seglist, DensifySegmentList(line->linelist, error))) return kFailed;
    } else if (auto* mask = std::get_if<MaskPage>(&pages_[index]);
               mask != nullptr && GetMaskPageSize(*mask)) {
      if (!Assign(mask->seglist, DensifySegmentList(mask->linelist, error))) return kFailed;
    }
    return 1;
  }

 private:
  std::optional<size_t> DecodeVeinPage(size_t index, VeinPage& page, ErrorRecord& error) {
    const SegmentList* reference = nullptr;
    if (page.Kind() == VeinKind::kVariant && index != firstVein_) {
      reference = &std::get<VeinPage>(pages_[firstVein_]).lines;
      // Counted before the copy is made, and summed over all variants: with a reference of 1 MiB,
      // sixteen pass and the seventeenth is refused.
      inheritedBytes_ +=
          reference->segment.size() * sizeof(Segment) + CountPoints(*reference) * sizeof(Point);
      if (inheritedBytes_ > kMaxInheritedBytes) return Fail(kFile, ErrorCode::kNotPossible, error);
    }
    if (!RestoreVeinPageSegments(reference, page, error)) return kFailed;

    const auto* code = std::get_if<OldChainCode>(&page.stored);
    if (code == nullptr) return 1;
    auto outline = OldChainCodeToSegmentList(*code, OldChainRole::kOutline, error);
    if (!outline) return kFailed;
    // The outline is finished by now because inserting a page may move the others and leave `page`
    // and `code` dangling.
    ReplacePageAt<LinePage>(index + 1, pages_).seglist = std::move(*outline);
    return 2;
  }

  PageList& pages_;
  size_t firstVein_;  ///< Not used in a list without vein pages.
  size_t inheritedBytes_ = 0;
};

}  // namespace

std::optional<VariantReference> FindReferencePages(PageList& pages) {
  const auto index = FindPageIndex<VeinPage>(pages);
  const LinePage* line = index ? FindPage<LinePage>(pages, *index) : nullptr;
  if (line == nullptr) return std::nullopt;

  const SegmentList& veins = std::get<VeinPage>(pages[*index]).lines;
  MaskPage* mask = FindPage<MaskPage>(pages, *index);
  // A mask without a size of its own counts as fitting. One of 200 × 100 beside veins of 320 × 240
  // is ignored.
  if (mask != nullptr && GetMaskPageSize(*mask).value_or(veins.size) != Size(veins.size)) mask = nullptr;
  return VariantReference{*index, &veins, &line->seglist, mask};
}

Status EncodePageList(VeinKind kind, const PageEncodeOptions& options, DifferenceCoder* coder,
                      PageList& pages, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  PageEncoder encoder(kind, options, coder, pages);
  for (size_t index = 0; index < pages.size(); ++index) {
    if (!encoder.EncodePage(index, error)) return kFailed;
  }
  if (!encoder.FinishVariantReference(error)) return kFailed;
  return encoder.DetachStandaloneVariants(error);
}

Status DecodePageList(PageList& pages, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  PageDecoder decoder(pages);
  for (size_t index = 0; index < pages.size();) {
    const auto done = decoder.DecodePage(index, error);
    if (!done) return kFailed;
    // After an old chain code this skips the line page just filled; decoding it would overwrite
    // the outline from its still empty `linelist`.
    index += *done;
  }
  return kOk;
}

}  // namespace kel
