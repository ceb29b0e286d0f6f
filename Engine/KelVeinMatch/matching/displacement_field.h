// The small local shifts that remain between two records after their transform.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "matching/match_record.h"
#include "matching/region_grid.h"

namespace kel {

/// A displacement is a pair of signed bytes.
inline constexpr int kMaxDisplacementRadius = INT8_MAX;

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
