/*
 * Turns the lit image, ambient image and hand mask into a detection. The first two are reduced to
 * block means on the search grid, where candidate cells are found. Each shape is then placed for
 * each thumb side and refined into a chain of landmarks, and the highest-scoring chain wins. The
 * boundary, blob mask and area are drawn from its landmarks whatever their score, while the summed
 * responses decide whether the region and blob checks get their results.
 */
#include "geometry/detector/model_detector.h"

#include "geometry/detector/candidate_cells.h"
#include "geometry/detector/finger_boundary.h"
#include "geometry/detector/landmark_chains.h"
#include "geometry/detector/outline_gap.h"
#include "geometry/detector/shape_placement.h"
#include "imaging/ambient.h"

namespace kel {
namespace {

constexpr SourceFile kFile{82};

/// What the sums of the responses must exceed.
constexpr DetectorScore kLenientScore{.gapSecondary = 2.7, .secondary = 6.0};
// The two gap bounds also serve `TrustsOutline` for lenient models; only `secondary` is peculiar
// to the strict hand check.
constexpr DetectorScore kStrictScore{.gapPrimary = 1.0, .gapSecondary = 3.0, .secondary = 9.0};

std::optional<Image> SearchImage(const DetectorImages& images, const DetectorModel& model) {
  if (!model.subtractsAmbient || images.ambient.Empty()) return BlockMeans(images.lit, model.searchGrid.size);
  return BlockMeans(SubtractAmbient(images.lit, images.ambient), model.searchGrid.size);
}

// Parts not found add nothing, so an outline without landmarks sums to zero and passes neither
// trust test.
DetectorScore SumResponses(const FoundParts& landmarks) {
  DetectorScore score;
  for (int part = 0; part < kMaxPartCount; ++part) {
    if (!landmarks[part]) continue;
    score.secondary += landmarks[part]->secondary;
    if (!IsGapFlank(part)) continue;
    score.gapPrimary += landmarks[part]->primary;
    score.gapSecondary += landmarks[part]->secondary;
  }
  return score;
}

/// Of the landmarks' bounding box, in cells of the fine grid.
int LandmarkArea(const FoundParts& landmarks) {
  std::array<PixelPosition, kMaxPartCount> cells;
  size_t count = 0;
  for (const auto& landmark : landmarks) {
    if (landmark) cells[count++] = landmark->cell;
  }
  if (count == 0) return 0;
  const GridWindow bounds = BoundsOf(std::span(cells).first(count));
  return kFineCellsPerCell * bounds.Width() * kFineCellsPerCell * bounds.Height();
}

/// From the first fine cell of one corner to the first of the other.
Box OnFineGrid(const GridWindow& window) {
  // The extra 1 counts both corner cells. With 4 fine cells per cell, columns 3 to 10 would start
  // at 12 and be 4 * 7 + 1 = 29 wide.
  return {kFineCellsPerCell * window.left, kFineCellsPerCell * window.top,
          kFineCellsPerCell * (window.right - window.left) + 1,
          kFineCellsPerCell * (window.bottom - window.top) + 1};
}

}  // namespace

bool DetectorScore::TrustsOutline() const {
  return gapPrimary > kStrictScore.gapPrimary && gapSecondary > kStrictScore.gapSecondary;
}

// A sum equal to its bound fails. A lenient model can pass here and still fail `TrustsOutline`:
// gap flanks summing to 2.8 and all parts to 6.5 are enough for the hand, but the outline needs
// more than 3.0.
bool DetectorScore::TrustsHand(DetectorModelType type) const {
  if (type == DetectorModelType::kStrict) return TrustsOutline() && secondary > kStrictScore.secondary;
  return gapSecondary > kLenientScore.gapSecondary && secondary > kLenientScore.secondary;
}

Outcome<DetectedOutline> FindHandOutline(const DetectorImages& images, const DetectorModel& model,
                                         ErrorRecord& error) {
  if (model.kernels.empty()) return kNothing;
  const auto means = SearchImage(images, model);
  const Image mask = SampleMaskToGrid(images.handMask, model.searchGrid.size);
  const auto maskBox = FindMaskBox(mask);
  if (!means || !maskBox) return kNothing;
  const auto cells = CandidateCells::Find(*means, mask, model, error);
  // Kept apart from `kNothing`, so that the caller can tell a failure from an image without a
  // usable hand.
  if (!cells) return kFailed;

  const SearchArea area = MakeSearchArea(*maskBox, model);
  LandmarkChain best;
  ThumbSide bestSide = ThumbSide::kLeft;
  for (const ThumbSide side : kThumbSides) {
    for (int shape = 0; shape < kShapeCount; ++shape) {
      const auto placed = PlaceShape(shape, side, area, *cells, model);
      // One shape that cannot be placed ends the whole search, even if an earlier one has already
      // given a chain.
      if (!placed) return kNothing;
      const LandmarkChain chain = FindBestChain(shape, side, *placed, *cells, model);
      // Ties keep the earlier chain. As `best` starts at 0, a search in which no chain scores
      // leaves the landmarks empty, and that is still returned as an outline.
      if (chain.score <= best.score) continue;
      best = chain;
      bestSide = side;
    }
  }
  return DetectedOutline{best.landmarks, bestSide, SumResponses(best.landmarks), *maskBox};
}

Outcome<Detection> RunModelDetector(DetectorChecks checks, const DetectorImages& images, ByteView storedModel,
                                    ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto model = LoadDetectorModel(storedModel);
  if (!model) return kNothing;
  const auto outline = FindHandOutline(images, *model, error);
  if (!outline) return outline.Reason();

  const Size reduced = images.handMask.GetSize();
  Detection detection;
  detection.columnLimits = TraceFingerBoundary(outline->landmarks);
  detection.blobMask = RenderFingerMask(detection.columnLimits, reduced);
  detection.area = LandmarkArea(outline->landmarks);
  if (checks.region && outline->score.TrustsOutline()) {
    // The landmarks are scaled up to fine cells in there, so the mask has to be sampled to the
    // fine grid and not the search grid.
    const OutlineGaps gaps = FindOutlineGaps(outline->landmarks, outline->side,
                                             SampleMaskToGrid(images.handMask, model->fineGrid.size));
    detection.detectorMask = RenderGapImage(gaps.bands, reduced);
    // A flag and not a number of gaps. If the outline is not trusted, both fields keep their
    // defaults.
    detection.count = gaps.excessive ? 1 : 0;
  }
  if (checks.blob && outline->score.TrustsHand(model->type)) detection.box = OnFineGrid(outline->maskBox);
  return detection;
}

}  // namespace kel
