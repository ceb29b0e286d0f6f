// The small local shifts that remain between two records after their transform.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "matching/match_record.h"
#include "matching/region_grid.h"

namespace kel {

/// A displacement is a pair of signed bytes.
inline constexpr int kMaxDisplacementRadius = INT8_MAX;

/// The position of the highest set bit among bits 30 to 0 of `value`, or −1 when none of them is set.
constexpr int HighestBit(int32_t value) {
  return static_cast<int>(std::bit_width(static_cast<uint32_t>(value) & uint32_t{INT32_MAX})) - 1;
}

/// One value per entry of a `DisplacementField`.
using FieldValues = std::array<int, kGridCells>;

struct WeightedField {
  DisplacementField field{};
  FieldValues weights{};  ///< The bit width of the number of votes for each displacement.
};

/// Lets the first record's points, `mapped` into the image of `second`, vote for the shift of at most
/// `radius` pixels (1 to `kMaxDisplacementRadius`) that takes them onto its lines.
WeightedField BuildDisplacementField(std::span<const PixelPosition> mapped, const MatchRecord& second,
                                     int radius);

/// Moves every displacement half way to the weighted mean of its four neighbours.
void SmoothDisplacementField(WeightedField& votes);

/// Per cell, twice the weighted mean city-block difference from the displacements of its four neighbours.
FieldValues CalcDisplacementSpread(const WeightedField& votes);

}  // namespace kel
