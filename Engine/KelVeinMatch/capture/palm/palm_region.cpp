/*
 * Takes one reduced frame through hand segmentation, placement check, texture map, palm centre,
 * ellipse fit, edge points and contour, each step working on what the earlier ones found. The
 * chain can stop early in two ways. A failure yields an empty optional, while a picture that
 * cannot be used yields a region holding just the verdict that stopped it. The segmented hand
 * belongs to the outer function, which lends it to the steps and afterwards moves its dilated mask
 * into the result.
 */
#include "capture/palm/palm_region.h"

#include <utility>

#include "capture/frame/hand_placement.h"
#include "capture/palm/edge_points.h"
#include "capture/palm/ellipse_fit.h"
#include "capture/palm/hand_segmentation.h"
#include "capture/palm/palm_centre.h"
#include "capture/palm/palm_contour.h"
#include "capture/palm/rim_texture.h"
#include "imaging/histogram.h"
#include "imaging/texture_map.h"

namespace kel {
namespace {

constexpr SourceFile kFile{25};
constexpr int kMinSide = 12;

bool AreUsable(const PalmImages& images) {
  const Size size = images.image.GetSize();
  // An empty view passes because these planes are optional. The main image gets no such pass: if
  // empty, it fails the side test below.
  const auto fits = [size](ImageView other) { return other.Empty() || other.GetSize() == size; };
  return size.width >= kMinSide && size.height >= kMinSide && fits(images.difference) &&
         fits(images.outsideMask) && fits(images.weights);
}

/// Everything but the dilated hand mask.
std::optional<PalmRegion> FindPalmOnHand(const PalmImages& images, const SegmentedHand& hand, int scale,
                                         bool guidanceOff, const CaptureParams& params, ErrorRecord& error) {
  const auto placement =
      CheckHandPlacement(hand.dilatedMask, scale, MaskedPart::kWholeHand, guidanceOff, params, error);
  if (!placement) return kFailed;
  if (placement->verdict != FrameVerdict::kAccepted) return PalmRegion{.verdict = placement->verdict};

  const std::optional<Image> texture = params.sensorGeometry ? CalcTextureMapRepaired(images, hand, error)
                                                             : CalcTextureMap(images.image, hand.dilatedMask);
  if (!texture) return kFailed;
  // Whole-number division: a minimum width of 90 at scale 4 gives a cell 22 wide. The caller has
  // already refused scales below 1, so this cannot divide by zero.
  const Size cell{params.minHandSize.width / scale, params.minHandSize.height / scale};
  const HandTexture handTexture{*texture, hand.dilatedMask, cell};

  const auto centre = FindPalmCentre(handTexture, guidanceOff, error);
  if (!centre) return kFailed;
  if (centre->verdict != FrameVerdict::kAccepted) return PalmRegion{.verdict = centre->verdict};

  // Summed in place, then shared by the ellipse fit and the edge point search, so both must come
  // after the summing.
  Histogram cumulative = CalcMaskedHistogram(*texture, hand.dilatedMask);
  CalcCumulative(cumulative);
  const auto fit = FitPalmEllipse(handTexture, cumulative, *centre, error);
  if (!fit) return kFailed;
  if (fit->verdict != FrameVerdict::kAccepted) return PalmRegion{.verdict = fit->verdict};

  const auto edgePoints = SelectPalmEdgePoints(handTexture, cumulative, fit->ellipse, error);
  if (edgePoints.empty()) return PalmRegion{.verdict = FrameVerdict::kNoPalm};
  return PalmRegion{.palmMask = TracePalmContour(hand, fit->ellipse, edgePoints, error),
                    .ellipse = fit->ellipse};
}

}  // namespace

std::optional<PalmRegion> DetectPalmRegion(const PalmImages& images, int scale, bool guidanceOff,
                                           const CaptureParams& params, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (scale < 1 || !AreUsable(images)) return Fail(kFile, ErrorCode::kInvalidArgument, error);

  auto hand = SegmentHand(images, params, error);
  if (!hand) return kFailed;
  auto region = FindPalmOnHand(images, *hand, scale, guidanceOff, params, error);
  // The move has to wait until the search returns, since its steps read this mask. Rejected
  // regions receive it too.
  if (region) region->dilatedHandMask = std::move(hand->dilatedMask);
  return region;
}

}  // namespace kel
