/*
 * Runs one extraction attempt: it halves the masks, traces the outline, filters the lines, thins
 * and traces them, and encodes veins and outline as a template. `Extraction::Run` sets the order,
 * and its steps share the context, the result and the error record through references. The
 * optional checks come in between and can end the attempt early with a change to the context and a
 * request to retry. Steps that can come up empty without an error return an `Outcome`, which keeps
 * "nothing found" apart from failure.
 */
#include "capture/veins/vein_extraction.h"

#include <utility>

#include "base/outcome.h"
#include "capture/veins/blob_check.h"
#include "capture/veins/direction_field.h"
#include "capture/veins/line_cleanup.h"
#include "capture/veins/line_drawing.h"
#include "capture/veins/line_map.h"
#include "capture/veins/outline_runs.h"
#include "capture/veins/outline_suppression.h"
#include "capture/veins/palm_narrowing.h"
#include "capture/veins/segment_selection.h"
#include "capture/veins/skeleton_tracing.h"
#include "geometry/correction/corrected_copy.h"
#include "geometry/detector/model_detector.h"
#include "imaging/contours.h"
#include "imaging/labelling.h"
#include "imaging/segment_linking.h"
#include "template/flag_word.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kFile{56};

/// Working-image pixels per pixel of the line field.
constexpr int kReduction = 2;

/// The valid area at half size.
struct PalmOutline {
  // Holds 0 or `kMaskSet`, with holes filled, as `ShrinkMask` leaves it.
  Image mask;
  SegmentList contours;
  SegmentList runs;  // The longest contour, cut where it follows the edge of the captured image.
};

// An image side below 2 would shrink to nothing. The sizes must agree because the image and both
// masks are used with the same coordinates.
bool IsUsable(const WorkingImages& working) {
  const Size size = working.image.GetSize();
  return size.width >= kReduction && size.height >= kReduction && working.validMask.GetSize() == size &&
         working.edgeMask.GetSize() == size;
}

VeinKind ToVeinKind(PageKindSelector selector) {
  switch (selector) {
    case PageKindSelector::kOldChainCode:
      return VeinKind::kOldChainCode;
    case PageKindSelector::kChainCode:
    case PageKindSelector::kChainCodeExactOutline:
      return VeinKind::kChainCode;
    case PageKindSelector::kVector:
      return VeinKind::kVector;
  }
  // Reached by a selector without a case above, so an unlisted value is written as a segment list.
  return VeinKind::kSegmentList;
}

/// One extraction. Its steps record their own failures.
class Extraction {
 public:
  Extraction(const ExtractOptions& options, const ExtractParams& params, CaptureContext& context,
             ExtractResult& result, ErrorRecord& error)
      : options_(options), params_(params), context_(context), result_(result), error_(error) {}

  // Each step that can ask for a retry comes before the thinning and tracing, whose work a retry
  // would throw away.
  std::optional<ExtractEnd> Run() {
    ClearExtractOutputs();
    // The outline is needed to the end: its mask and contours serve the line field, and its runs
    // are moved out only in the call to `Encode`.
    auto outline = TracePalmOutline();
    if (outline.Failed()) return kFailed;
    if (!outline) return ExtractEnd::kTooFewLines;
    // Gives the result a mask of the reduced size even if the detector does not run or finds
    // nothing; `RunDetector` replaces it otherwise.
    if (ChecksWanted()) result_.blobMask = Image(context_.ReducedSize());

    const auto narrowerRegion = FindNarrowerRegion();
    if (narrowerRegion.Failed()) return kFailed;
    if (narrowerRegion) return RetryWithin(KeptPixels::kSet, *narrowerRegion);
    auto detection = RunDetector();
    if (!detection) return kFailed;
    if (detection->count > 0) {
      // The detector's mask becomes the weight image for the next attempt, so this retry does not
      // go through `RetryWithin`.
      context_.weightImage = std::move(detection->detectorMask);
      return ExtractEnd::kRetry;
    }

    const auto field = MakeLineField(*outline);
    if (!field || !ReportLineStrength(*field, outline->mask)) return kFailed;
    Image lines = MarkLinePixels(*field);
    // Must see the lines before they are moved into the thinning. The blob mask marks what to
    // leave out, hence `kClear`, while the palm region above marks what to keep.
    if (FindsBlobs(lines, *detection)) return RetryWithin(KeptPixels::kClear, result_.blobMask);

    const auto thinned = ThinAndKeepLineImage(std::move(lines), *field);
    if (!thinned) return kFailed;
    auto veins = TraceVeins(*thinned, *field);
    if (veins.Failed()) return kFailed;
    if (!veins) return ExtractEnd::kTooFewLines;
    return Encode(std::move(*veins), std::move(outline->runs));
  }

 private:
  bool ChecksWanted() const { return options_.blobCheck || options_.regionCheck; }
  // Tells how the half-size field is made: filtered directly from the working image, or computed
  // at full size and then decimated. It also decides on the region check, the limits on the number
  // of veins, and a bit of the flag word.
  bool HalfScale() const { return params_.LineMapInForce().mode != LineMapMode::kDirectionField; }

  // A retry runs no check, and so leaves the findings of the first attempt for the engine to read.
  void ClearExtractOutputs() {
    // The result can carry values from an earlier attempt. `correctedCopy` is left as it is,
    // because `ReportLineStrength` draws into it.
    result_.quality = 0;
    result_.lineImage = {};
    result_.templateBytes = Bytes();
    if (!ChecksWanted()) return;
    result_.blobRatio = 0;
    result_.blobMask = {};
  }

  // Gives nothing when the valid area is empty.
  Outcome<PalmOutline> TracePalmOutline() {
    auto mask = ShrinkMask(context_.working.validMask, kReduction, error_);
    const auto edge = ShrinkMask(context_.working.edgeMask, kReduction, error_);
    if (!mask || !edge) return kFailed;
    auto contours = TraceContours(*mask, error_);
    if (!contours) return kFailed;
    // An empty valid area is not an error; `Run` reports it as `kTooFewLines`.
    if (contours->segment.empty()) return kNothing;
    auto runs = SplitOutlineByEdge(*contours, *edge, error_);
    if (!runs) return kFailed;
    return PalmOutline{std::move(*mask), std::move(*contours), std::move(*runs)};
  }

  Outcome<Image> FindNarrowerRegion() {
    if (!options_.regionCheck || !HalfScale() || context_.reducedDifference.Empty()) return kNothing;
    return BuildPalmRegionMask(context_.reducedDifference, context_.palmEllipse, error_);
  }

  std::optional<ExtractEnd> RetryWithin(KeptPixels kept, ImageView reducedMask) {
    if (!RestrictOutsideMask(kept, reducedMask, context_, error_)) return kFailed;
    return ExtractEnd::kRetry;
  }

  std::optional<Detection> RunDetector() {
    // Missing input yields a default `Detection` instead of an empty optional, which `Run` would
    // take for a failure. Testing `cells` here also covers `FindsBlobs`, which dereferences it
    // once a detection has a box.
    if (!ChecksWanted() || options_.rawLit.Empty() || context_.handMask.Empty() || !context_.cells) {
      return Detection{};
    }
    auto detection = RunModelDetector({.region = options_.regionCheck, .blob = options_.blobCheck},
                                      {options_.rawLit, options_.rawAmbient, context_.handMask},
                                      params_.detectorModel, error_);
    if (detection.Failed()) return kFailed;
    if (!detection) return Detection{};
    // `Run` and the host read the blob mask from the result, so it is moved there and the returned
    // detection no longer holds it.
    result_.blobMask = std::move(detection->blobMask);
    return std::move(*detection);
  }

  std::optional<LineField> FilterLines(ImageView halfMask) {
    const WorkingImages& working = context_.working;
    const Box valid{0, 0, working.image.Width(), working.image.Height()};
    if (HalfScale()) {
      const DerivativeVariant variant = ToDerivativeVariant(params_.LineMapInForce().setting);
      result_.derivativeVariantUsed = static_cast<int>(variant);
      return ExtractHalfScaleLineMap(working.image, valid, halfMask, params_.extractionScale, variant,
                                     error_);
    }
    const auto fullSize =
        CalcHessianDirection(working.image, valid, working.validMask, params_.extractionScale, error_);
    if (!fullSize) return kFailed;
    // Brings the field to the size of the half mask, which the later steps use alongside it.
    return DecimateDirectionField(*fullSize, kReduction);
  }

  std::optional<LineField> MakeLineField(const PalmOutline& outline) {
    auto field = FilterLines(outline.mask);
    if (field) {
      // The scale is in working-image pixels and the field has half as many per side, so a scale
      // of 8 counts as 4 here.
      SuppressOutlineLines(*field, outline.mask, outline.contours, params_.extractionScale / kReduction);
    }
    return field;
  }

  // As the quality value, and in the corrected copy.
  Status ReportLineStrength(const LineField& field, ImageView halfMask) {
    // With the switch off, quality stays at the 0 set by `ClearExtractOutputs`.
    if (params_.qualitySwitch) result_.quality = CalcLineStrengthRms(field, halfMask);
    // A negative kind or an empty copy means there is nothing to draw on, which counts as success.
    if (params_.correctedCopyKind < 0 || result_.correctedCopy.Empty()) return kOk;
    std::optional<FieldPlacement> placement;
    if (ShowsWholeRegion(static_cast<CopyKind>(params_.correctedCopyKind))) {
      placement = {context_.crop.region, context_.crop.box};
    }
    return DrawLineStrength(result_.correctedCopy, field, halfMask, placement, error_);
  }

  bool FindsBlobs(ImageView lines, const Detection& detection) {
    if (!options_.blobCheck || !detection.box) return false;
    // The ratio is stored even when it is 0, and any value above 0 triggers the retry.
    result_.blobRatio = CheckLowResBlobs(ResampleToGrid(lines, *context_.cells), *detection.box,
                                         detection.columnLimits, detection.area);
    return result_.blobRatio > 0;
  }

  std::optional<Image> ThinAndKeepLineImage(Image lines, const LineField& field) {
    const auto keep = [&](const Image& image) {
      const bool grey = (params_.lineImageOption & kLineImageGreyLevels) != 0;
      result_.lineImage = grey ? MakeLineImage(image, field) : image;
    };
    // The two option bits are independent: one picks the moment, the other grey levels or the
    // plain image. The thick image has to be kept before `lines` is moved away; the thin one is
    // kept only if the cleaning succeeded.
    const bool keepThick = (params_.lineImageOption & kLineImageBeforeThinning) != 0;
    if (keepThick) keep(lines);
    auto thinned = CleanLineImage(std::move(lines), CleanMode::kThin, 0, error_);
    if (thinned && !keepThick) keep(*thinned);
    return thinned;
  }

  // Gives nothing unless the number of veins is within the limits.
  Outcome<SegmentList> TraceVeins(ImageView thinned, const LineField& field) {
    const auto skeleton = TraceSkeletonSegments(thinned, error_);
    if (!skeleton) return kFailed;
    auto veins = SelectVeinSegments(*skeleton, field, params_.selection);
    if (!veins) return kNothing;
    const auto linked = LinkSegmentEnds(params_.selection.minimumPointsLooseEnds - 1, *veins, error_);
    if (!linked) return kFailed;

    const auto [minimum, maximum] = HalfScale() ? params_.halfScaleLimits : params_.directionFieldLimits;
    // Counted after linking, so the limits apply to the list that gets encoded. Both limits are
    // inclusive.
    const size_t count = veins->segment.size();
    if (*linked == LinkResult::kNothingLeft || count < minimum || count > maximum) return kNothing;
    return std::move(*veins);
  }

  uint16_t FlagWord() const {
    uint16_t word = kFlagWordNewStyle | kFlagWordRevision;
    if (HalfScale()) word |= kFlagWordHalfScale;
    if (options_.format.flag) word |= kFlagWordFormatFlag;
    if (options_.postureCorrected) word |= kFlagWordPostureCorrected;
    return word;
  }

  std::optional<ExtractEnd> Encode(SegmentList veins, SegmentList outlineRuns) {
    // The flags travel in the outline's list, not in that of the veins. Or-ing them in keeps the
    // bits that `dnum` already has.
    outlineRuns.dnum |= FlagWord();
    FeatureSet features;
    features.veins.push_back(std::move(veins));
    features.outlines.push_back(std::move(outlineRuns));

    // Both chain code selectors map to the same kind; they differ in the outline's tolerance,
    // where 0 replaces the configured value.
    const bool exactOutline = params_.pageKindSelector == PageKindSelector::kChainCodeExactOutline;
    const TemplateEncoding encoding{
        .kind = ToVeinKind(params_.pageKindSelector),
        .format = options_.format,
        .options = {.veinTolerance = params_.veinPolylineTolerance,
                    .lineTolerance = exactOutline ? 0 : params_.linePagePolylineTolerance}};
    auto encoded = EncodeFeatureSet(std::move(features), encoding, error_);
    if (!encoded) return kFailed;
    // An overflow is an ordinary end, and `templateBytes` stays empty as cleared at the start.
    if (encoded->overflowed) return ExtractEnd::kTooFewLines;
    result_.templateBytes = std::move(encoded->bytes);
    return ExtractEnd::kEncoded;
  }

  // References, not copies: the object must not outlive the call that creates it.
  const ExtractOptions& options_;
  const ExtractParams& params_;
  CaptureContext& context_;
  ExtractResult& result_;
  ErrorRecord& error_;
};

}  // namespace

std::optional<ExtractEnd> HVECExtractImage(const ExtractOptions& options, const ExtractParams& params,
                                           CaptureContext& context, ExtractResult& result,
                                           ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!IsUsable(context.working)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  return Extraction(options, params, context, result, error).Run();
}

std::optional<Image> ShrinkMask(ImageView mask, int factor, ErrorRecord& error) {
  // Rounds down, so leftover rows and columns are ignored: a 5 x 7 mask with factor 2 becomes 2 x
  // 3, and its last row and column are not read.
  Image shrunk({mask.Width() / factor, mask.Height() / factor});
  for (int y = 0; y < shrunk.Height() * factor; ++y) {
    const ByteView in = mask.Row(y);
    const MutableByteView out = shrunk.Row(y / factor);
    for (int offset = 0; offset < factor; ++offset) {
      // For factor 2, output pixel 3 collects input pixels 6 and 7, from two rows each.
      for (size_t x = 0; x < out.size(); ++x) out[x] |= in[x * factor + offset];
    }
  }
  // The or-ed bytes can hold any nonzero mix, so they are brought to one value before the holes
  // are filled.
  for (uint8_t& pixel : shrunk.Pixels()) pixel = pixel != 0 ? kMaskSet : 0;
  if (!FillMaskHoles(shrunk, error)) return kFailed;
  return shrunk;
}

}  // namespace kel
