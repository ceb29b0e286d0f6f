// Judges the power in two bands of spatial frequency at the centre of a capture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/plane.h"
#include "checks/check_trace.h"
#include "checks/check_verdict.h"

namespace kel {

/// One column of thresholds. A band at or beyond one of its limits flags the capture.
struct SpectrumLimits {
  double zeroPower = 0;  ///< Traced only.
  double firstBandMax = 0;
  double firstBandMin = 0;
  double secondBandMax = 0;
  double secondBandMin = 0;
};

/// Percentages of the power of a single image.
inline constexpr SpectrumLimits kSingleImageLimits{0, 6.38, 0.1, 3.71, 0.09};

struct SpectrumCheckParams {
  /// Columns 2 and 3 serve a single image (percent), 4 and 5 a pair (decibels); 0 and 1 are never chosen.
  /// The settings block stores this table row by row: all six `zeroPower` values first.
  std::array<SpectrumLimits, 6> columns{{{106.0, 101.8, 81.0, 93.2, 74.0},
                                         {106.0, 99.25, 81.0, 90.65, 74.0},
                                         kSingleImageLimits,
                                         kSingleImageLimits,
                                         {106.0, 104.7, 83.7, 95.1, 75.9},
                                         {106.0, 104.5, 90.8, 95.1, 80.65}}};
  int spareLowSum = 3162;      ///< Carried with the settings; nothing reads it.
  int minPatchSum = 199500;    ///< Below it the pair differs too little, and its signed difference is used.
  int spareHighSum = 376782;   ///< Carried with the settings; nothing reads it.
  int maxZeroPixels = 60;      ///< More background in the middle of the hand mask spoils the patch.
  double minMeanRatio = 1.07;  ///< Below this mean ratio of the pair, a pass is undecided.
  double maxMeanRatio = 1.45;  ///< Above it, any verdict is.
};

enum class SpectralMode : uint32_t {
  kOff = 0,
  kPair = 1,          ///< The difference of the image pair, trusted within a window of mean ratios.
  kSingleOrPair = 2,  ///< One image, or the difference of a pair that is calibrated to differ enough.
};

/// How the sensor's calibration makes the check run.
struct SpectrumCheckMode {
  SpectralMode mode = SpectralMode::kOff;
  int level = 0;  ///< The grey difference to be expected between the images of a pair.
};

/// Selector 0 chooses `kPair`, any other below 6 `kSingleOrPair` with the level of a pair whose first image
/// has mean `grey` and is `ratio` times the second. False, and no change, for a selector of 6 or more.
bool SetSpectrumCheckMode(SpectrumCheckMode& mode, int selector, double ratio, double grey);

struct SpectrumCheckInput {
  ImageView first;   ///< The single image, or the first of the pair.
  ImageView second;  ///< Not read for a single image.
  bool singleImage = false;
  ImageView handMask;          ///< The engine's reduced hand mask, if it has one.
  bool quarterTurned = false;  ///< The sensor's orientation is 1 or 3.
  int sensorKind = 0;
  double meanRatio = 0;  ///< `RatioCheckResults::meanRatio`.
};

/// Decibels for a pair; for a single image, percentages and a `zeroPower` of 0.
struct SpectrumBands {
  double zeroPower = 0;
  double first = 0;
  double second = 0;
};

struct SpectrumCheckResult {
  CheckVerdict verdict = CheckVerdict::kUndecided;
  SpectrumBands bands;
  int patchSum = -1;    ///< Of the difference image; −1 outside `SpectralMode::kPair`.
  int column = 0;       ///< The column of thresholds used.
  int zeroPixels = -1;  ///< Background pixels in the middle of the hand mask; −1 unless it is 160 × 120.
  CheckTrace trace;
};

/// No result (the caller's verdict is then `kUndecided`) when the mode is off or when it lacks an image that
/// it reads, the two of a pair being of one size. An image no larger than the patch is judged on a black
/// patch, whose bands measure 0.
std::optional<SpectrumCheckResult> CheckSpectrum(const SpectrumCheckInput& input, SpectrumCheckMode mode,
                                                 const SpectrumCheckParams& params);

}  // namespace kel
