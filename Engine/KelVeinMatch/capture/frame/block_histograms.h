// Grey-level histograms of image blocks, normalised so that frames of different exposure can be compared.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"
#include "capture/frame/capture_params.h"
#include "imaging/grey_levels.h"

namespace kel {

inline constexpr int kBlockBins = 48;

using BlockHistogram = std::array<uint32_t, kBlockBins>;
using BlockHistograms = Plane<BlockHistogram>;

/// The bin of every grey value.
using BinTable = std::array<uint8_t, kGreyLevels>;

/// Bins grey values taken at `exposureLevel` as if taken at the reference level. A level at which the model
/// gives no light is not normalised.
BinTable MakeBinTable(const ExposureModel& model, int exposureLevel);

/// One histogram for each complete block of `blockSize` × `blockSize` pixels.
BlockHistograms BuildBlockHistograms(ImageView image, int blockSize, const BinTable& bins);

/// Moves the counts of all higher bins into `topBin`.
void MergeAboveBin(int topBin, BlockHistograms& histograms);

enum class BlockChange { kNone, kPartial, kComplete };

struct BlockComparison {
  BlockChange change = BlockChange::kNone;
  int shift = 0;  ///< Bins by which the current histogram lies above the history when they fit best.
};

/// Compares a block with its history, a sum over `frames` frames, in the bins up to `topBin`. The further the
/// exposure levels lie apart, the further the histograms may be shifted against each other.
BlockComparison CompareBlockHistograms(int topBin, const BlockHistogram& history,
                                       const BlockHistogram& current, int frames, double tolerance,
                                       int exposureDifference);

}  // namespace kel
