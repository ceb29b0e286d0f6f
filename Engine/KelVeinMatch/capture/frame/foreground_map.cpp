/*
 * Finds the pixels that can be hand: bright enough, and not explained by earlier frames of the
 * empty scene. AddToHistory stores the block histograms of a frame in a ring and keeps the frame
 * itself as the latest. BuildForegroundMap thresholds a new frame and, if the history matches its
 * size, clears the pixels that SceneComparison takes for scenery. That decision joins a verdict
 * for the block with a comparison against the last stored frame. The map never updates the
 * history, so the caller decides which frames enter it.
 */
#include "capture/frame/foreground_map.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "base/numeric.h"
#include "imaging/grey_levels.h"
#include "imaging/threshold.h"

namespace kel {
namespace {

constexpr SourceFile kFile{81};

using GreyTable = std::array<uint8_t, kGreyLevels>;

Status CheckExposureLevel(int exposureLevel, const CaptureParams& params, ErrorRecord& error) {
  if (exposureLevel <= 0 || params.blockSize <= 0) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  // With the default model, level 2 gives about -0.012 and is refused, while level 3 gives about
  // 0.0007 and passes.
  if (params.exposureModel.Brightness(exposureLevel) <= 0) return Fail(kFile, ErrorCode::kNotPossible, error);
  return kOk;
}

BlockHistograms SumHistory(const FrameHistory& history) {
  // Needs at least one filled slot. Blocks are paired by index below, so the block size must stay
  // the same while a history is in use.
  BlockHistograms sum = history.slots[0];
  for (int slot = 1; slot < history.count; ++slot) {
    const auto blocks = history.slots[slot].Pixels();
    for (size_t i = 0; i < blocks.size(); ++i) {
      BlockHistogram& total = sum.Pixels()[i];
      std::ranges::transform(total, blocks[i], total.begin(), std::plus());
    }
  }
  return sum;
}

/// What each grey value of level `from` would be at level `to`. Saturated stays saturated.
GreyTable MakeGreyTable(const ExposureModel& model, int from, int to) {
  // With the default model, going from level 80 to 40 gives 0.480 / 0.999, so a grey of 100 is
  // expected as 48.
  const double ratio = model.Brightness(from) > 0 ? model.Brightness(to) / model.Brightness(from) : 1.0;
  GreyTable table;
  for (int grey = 0; grey < kMaxGrey; ++grey) {
    table[grey] = static_cast<uint8_t>(std::clamp(Round(grey * ratio), 0, kMaxGrey));
  }
  table[kMaxGrey] = kMaxGrey;
  return table;
}

/// One frame set against the history.
class SceneComparison {
 public:
  SceneComparison(ImageView reduced, int exposureLevel, const FrameHistory& history,
                  const CaptureParams& params)
      : image_(reduced),
        history_(history),
        params_(params),
        bins_(MakeBinTable(params.exposureModel, exposureLevel)),
        expectedGrey_(MakeGreyTable(params.exposureModel, history.lastExposureLevel, exposureLevel)),
        current_(BuildBlockHistograms(reduced, params.blockSize, bins_)),
        past_(SumHistory(history)),
        blocks_(current_.GetSize()) {
    // What saturates in the brighter frame must share one top bin in the darker one too.
    const int difference = exposureLevel - history.lastExposureLevel;
    const int brighterLevel = std::max(exposureLevel, history.lastExposureLevel);
    const int topBin = MakeBinTable(params.exposureModel, brighterLevel)[kMaxGrey];
    // A positive difference means that the new frame is the brighter one, so the history is the
    // side whose high bins are merged.
    MergeAboveBin(topBin, difference > 0 ? past_ : current_);
    std::ranges::transform(past_.Pixels(), current_.Pixels(), blocks_.Pixels().begin(),
                           [&](const BlockHistogram& past, const BlockHistogram& current) {
                             return CompareBlockHistograms(topBin, past, current, history.count,
                                                           params.historyTolerance, difference);
                           });
  }

  /// Whether a pixel that is bright enough to be hand belongs to the static scene.
  bool IsScenery(int x, int y) const {
    const int grey = image_(x, y);
    const bool asBefore =
        std::abs(grey - expectedGrey_[history_.lastFrame(x, y)]) < params_.foregroundThreshold;
    const int column = x / params_.blockSize;
    const int row = y / params_.blockSize;
    // Incomplete blocks at the right and bottom have no histogram. In a width of 100 with blocks
    // of 16, columns 96 to 99 are judged by the last frame alone.
    if (!blocks_.Contains(column, row)) return asBefore;

    const auto [change, shift] = blocks_(column, row);
    // A clear block verdict overrides the pixel comparison: an unchanged block is all scenery, a
    // completely changed one has none.
    if (change != BlockChange::kPartial) return change == BlockChange::kNone;
    // A grey value that has become rarer in its block is what the hand has left uncovered.
    const int bin = bins_[grey];
    const int pastBin = bin - shift;
    // The history is a sum over several frames, so the current count is scaled up to match: 10
    // pixels now against 45 in three frames is 30 < 45, hence rarer. The shift can move the bin
    // out of range, so the bounds are tested before the lookup.
    return asBefore && pastBin >= 0 && pastBin < kBlockBins &&
           current_(column, row)[bin] * history_.count < past_(column, row)[pastBin];
  }

 private:
  ImageView image_;
  // Held by reference, like the parameters below, so the comparison must not outlive the arguments
  // of its constructor.
  const FrameHistory& history_;
  const CaptureParams& params_;
  // The order of declaration matters: current_ is built with bins_, and blocks_ takes its size
  // from current_.
  BinTable bins_;
  GreyTable expectedGrey_;
  BlockHistograms current_;
  BlockHistograms past_;
  Plane<BlockComparison> blocks_;
};

}  // namespace

Status AddToHistory(Image reduced, int exposureLevel, const CaptureParams& params, FrameHistory& history,
                    ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!CheckExposureLevel(exposureLevel, params, error)) return kFailed;
  // Must come before the frame is moved into the history, since it reads the pixels.
  BlockHistograms histograms =
      BuildBlockHistograms(reduced, params.blockSize, MakeBinTable(params.exposureModel, exposureLevel));
  if (reduced.GetSize() != history.lastFrame.GetSize()) history = {};
  history.slots[history.nextSlot] = std::move(histograms);
  history.count = std::min(history.count + 1, FrameHistory::kSlots);
  // Once all three slots are filled, this points at the oldest one, which the next frame replaces.
  history.nextSlot = (history.nextSlot + 1) % FrameHistory::kSlots;
  history.lastFrame = std::move(reduced);
  history.lastExposureLevel = exposureLevel;
  return kOk;
}

std::optional<Image> BuildForegroundMap(ImageView reduced, int exposureLevel, const FrameHistory& history,
                                        const CaptureParams& params, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (reduced.Empty() || exposureLevel <= 0) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  Image mask = ThresholdImage(reduced, params.foregroundThreshold);
  // A fresh history has an empty last frame, so it ends here with the brightness mask alone. Past
  // this line at least one slot is filled.
  if (history.lastFrame.GetSize() != reduced.GetSize()) return mask;

  if (!CheckExposureLevel(exposureLevel, params, error)) return kFailed;
  const SceneComparison scene(reduced, exposureLevel, history, params);
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      if (mask(x, y) != 0 && scene.IsScenery(x, y)) mask(x, y) = 0;
    }
  }
  return mask;
}

}  // namespace kel
