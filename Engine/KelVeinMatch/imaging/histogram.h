// Grey-level histograms and the searches that turn cumulative counts into percentile levels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/plane.h"
#include "imaging/grey_levels.h"

namespace kel {

using Histogram = std::array<uint32_t, kGreyLevels>;

/// The middle half of an image's columns and of its rows, by which its brightness is judged.
Box CentralHalf(Size size);

/// Counts every pixel.
Histogram CalcHistogram(ImageView image);

/// Counts the pixels of `box`, which lies inside the image.
Histogram CalcRectHistogram(ImageView image, Box box);

/// Counts the pixels that are set in `mask`. An empty view counts all.
Histogram CalcMaskedHistogram(ImageView image, ImageView mask);

/// Counts the pixels of `box` that are set in `mask`. An empty view counts all.
Histogram CalcMaskedRectHistogram(ImageView image, ImageView mask, Box box);

/// Adds to every count those below it.
void CalcCumulative(std::span<uint32_t> counts);

/// Adds to every count those above it.
void CalcUpperCumulative(std::span<uint32_t> counts);

/// The lowest level with at least `count` entries at or below it; empty when there are fewer in all.
std::optional<int> FindLowerLevel(std::span<const uint32_t> cumulative, uint32_t count);

/// The highest level with at least `count` entries at or above it; empty when there are fewer in all.
std::optional<int> FindUpperLevel(std::span<const uint32_t> upperCumulative, uint32_t count);

/// `FindLowerLevel` for a share (0 to 1) of all entries, truncated.
int FindLowerShareLevel(std::span<const uint32_t> cumulative, double share);

/// `FindUpperLevel` for a share (0 to 1) of all entries, truncated.
int FindUpperShareLevel(std::span<const uint32_t> upperCumulative, double share);

}  // namespace kel
