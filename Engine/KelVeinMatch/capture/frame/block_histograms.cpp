#include "capture/frame/block_histograms.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr int kGreysPerBin = 8;
constexpr int kMaxNormalisedGrey = kBlockBins * kGreysPerBin - 1;

constexpr int kMaxShift = 4;
constexpr int kExposureLevelsPerShift = 2;

/// Exposure hardly moves a dark peak: up to this bin, a peak may shift by only a fraction of its position.
constexpr int kLastDarkBin = 16;
constexpr int kDarkBinsPerShift = 8;

using Counts = std::array<int64_t, kBlockBins>;

/// The history and the current block on one scale, and the bins that either occupies.
struct HistogramPair {
  Counts history{};
  Counts current{};
  int begin = kBlockBins;
  int end = 0;
};

int64_t Energy(const Counts& counts, int begin, int end) {
  int64_t energy = 0;
  for (int i = begin; i < end; ++i) energy += Square(counts[i]);
  return energy;
}

int PeakBin(const Counts& counts, int topBin) {
  return static_cast<int>(std::max_element(counts.begin(), counts.begin() + topBin + 1) - counts.begin());
}

int ShiftRange(const HistogramPair& pair, int topBin, int exposureDifference) {
  const int range = std::min(std::abs(exposureDifference) / kExposureLevelsPerShift, kMaxShift);
  const int peak = std::min(PeakBin(pair.history, topBin), PeakBin(pair.current, topBin));
  return peak <= kLastDarkBin ? std::min(range, peak / kDarkBinsPerShift) : range;
}

/// The squared distance of the overlapping bins, plus the energy of those that the shift pushes out.
int64_t ShiftedDistance(const HistogramPair& pair, int shift) {
  const int overlapBegin = std::max(std::abs(shift), pair.begin);
  const int overlapEnd = std::min(pair.end, kBlockBins - std::max(shift, 0));
  int64_t distance = Energy(shift > 0 ? pair.current : pair.history, pair.begin, overlapBegin) +
                     Energy(pair.history, overlapEnd, pair.end);
  for (int i = overlapBegin; i < overlapEnd; ++i) {
    distance += Square(pair.history[i] - pair.current[i + shift]);
  }
  return distance;
}

}  // namespace

BinTable MakeBinTable(const ExposureModel& model, int exposureLevel) {
  const double brightness = model.Brightness(exposureLevel);
  const double gain = brightness > 0 ? model.Brightness(model.referenceLevel) / brightness : 1.0;
  BinTable bins;
  for (size_t grey = 0; grey < bins.size(); ++grey) {
    const int normalised = std::clamp(Round(static_cast<double>(grey) * gain), 0, kMaxNormalisedGrey);
    bins[grey] = static_cast<uint8_t>(normalised / kGreysPerBin);
  }
  return bins;
}

BlockHistograms BuildBlockHistograms(ImageView image, int blockSize, const BinTable& bins) {
  BlockHistograms histograms(Size{image.Width() / blockSize, image.Height() / blockSize});
  for (int y = 0; y < histograms.Height() * blockSize; ++y) {
    for (int column = 0; column < histograms.Width(); ++column) {
      BlockHistogram& histogram = histograms(column, y / blockSize);
      for (const uint8_t grey : image.Row(y).subspan(column * blockSize, blockSize)) ++histogram[bins[grey]];
    }
  }
  return histograms;
}

void MergeAboveBin(int topBin, BlockHistograms& histograms) {
  for (BlockHistogram& histogram : histograms.Pixels()) {
    for (int bin = topBin + 1; bin < kBlockBins; ++bin) histogram[topBin] += std::exchange(histogram[bin], 0);
  }
}

BlockComparison CompareBlockHistograms(int topBin, const BlockHistogram& history,
                                       const BlockHistogram& current, int frames, double tolerance,
                                       int exposureDifference) {
  HistogramPair pair;
  for (int i = 0; i < kBlockBins; ++i) {
    pair.history[i] = history[i];
    pair.current[i] = int64_t{frames} * current[i];
    if (i <= topBin && (pair.history[i] != 0 || pair.current[i] != 0)) {
      pair.begin = std::min(pair.begin, i);
      pair.end = i + 1;
    }
  }
  const int64_t total =
      Energy(pair.history, pair.begin, pair.end) + Energy(pair.current, pair.begin, pair.end);
  if (total == 0) return {};

  int64_t best = total;
  int bestShift = 0;
  const int range = ShiftRange(pair, topBin, exposureDifference);
  for (int shift = -range; shift <= range; ++shift) {
    if (const int64_t distance = ShiftedDistance(pair, shift); distance < best) {
      best = distance;
      bestShift = shift;
    }
  }
  const double relative = static_cast<double>(best) / static_cast<double>(total);
  if (relative >= 1 - tolerance) return {BlockChange::kComplete, bestShift};
  return {relative >= tolerance ? BlockChange::kPartial : BlockChange::kNone, bestShift};
}

}  // namespace kel
