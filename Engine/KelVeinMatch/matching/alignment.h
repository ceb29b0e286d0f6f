// One weighted least-squares step that turns a coarse pose into a full affine transform.
#pragma once

#include <array>
#include <optional>
#include <span>

#include "matching/pair_distance.h"

namespace kel {

struct Alignment {
  AffineTransform transform{};  ///< Normalised.
  PairDistance fit;             ///< Of the second record's points under that transform.
};

/// Pairs every `stride`-th point of `second` with its nearest point of `first` and moves the pairs together,
/// near ones weighing more. Too few or collinear pairs leave the transform as it is. Empty when a transform
/// has no fixed form.
std::optional<Alignment> AlignPointSets(const MatchRecord& first, const MatchRecord& second,
                                        const AffineTransform& start, int stride);

/// Solves `matrix` x = r in place for each r, without exchanging rows. Fails, leaving them as they are, when
/// a pivot is not clearly positive next to `scale`, the size of the matrix's largest element.
Status SolveNormalEquations3(std::array<std::array<double, 3>, 3> matrix,
                             std::span<std::array<double, 3>> rightHandSides, double scale);

}  // namespace kel
