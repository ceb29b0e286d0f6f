// Transforms that carry the spread of one record's points onto that of another's.
#pragma once

#include <optional>

#include "matching/match_params.h"
#include "matching/moment_grid.h"

namespace kel {

/// How a moment pair's pose is composed into its linear part.
enum class MomentPairKind {
  kPlain = 0,            ///< Axis scaling alone, or a similarity.
  kRotateThenScale = 1,  ///< diag(sx, sy) · R.
  kScaleThenRotate = 2,  ///< R · diag(sx, sy).
};

struct MomentPairItem {
  Pose pose;
  AffineTransform transform{};  ///< Normalised; it maps the source sample's mean onto the target's.
  MomentPairKind kind = MomentPairKind::kPlain;
};

using MomentPairList = EngineVector<MomentPairItem>;

/// The rotation followed by axis scaling that turns the source's covariance into the target's.
std::optional<Pose> AffineFromMoments(const MomentSample& source, const MomentSample& target,
                                      const std::optional<PoseRange>& range);

/// The axis scaling followed by a rotation that does so.
std::optional<Pose> InverseAffineFromMoments(const MomentSample& source, const MomentSample& target,
                                             const std::optional<PoseRange>& range);

/// Up to three transforms within `range` for the two overall samples, then for every pair of local ones.
/// Code 2 for an empty grid.
std::optional<MomentPairList> BuildMomentPairs(const MomentGrid& source, const MomentGrid& target,
                                               const std::optional<PoseRange>& range, ErrorRecord& error);

}  // namespace kel
