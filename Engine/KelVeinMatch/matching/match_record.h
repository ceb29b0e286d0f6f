// One template entry, prepared with everything that the matchers read again and again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/distance_transform.h"
#include "imaging/segment_list.h"
#include "matching/match_params.h"
#include "matching/moment_grid.h"
#include "matching/region_grid.h"
#include "matching/straight_segments.h"
#include "template/page_list.h"

namespace kel {

/// A map cell names its nearest point in 16 bits.
inline constexpr size_t kMaxMatchPoints = 65535;

/// The map distance inside a template's excluded area, which is never near anything.
inline constexpr uint16_t kExcludedDistance = 65535;

/// The widest line spacing, half that square; only absurd spacing fractions come near it.
inline constexpr int kMaxSpacing = 2047;

/// A distinct pixel of the vein lines inside the region.
struct MatchPoint {
  uint8_t x = 0;
  uint8_t y = 0;
  uint8_t direction = 0;  ///< The line's direction code there.
  GridCell cell;          ///< On the record's region grid.
  uint16_t line = 0;      ///< The first vein line through the pixel.

  constexpr PixelPosition Position() const { return {x, y}; }
};

/// For every pixel, the index of the nearest `MatchPoint` and the distance to it.
using NearestPointMap = Plane<SeedCell>;

/// A record owns all of its data and is never changed by matching. All but `storedSize` is in the
/// template's coordinates divided by `coordScale`.
struct MatchRecord {
  ListSize storedSize;
  Size size;
  SegmentList veinLines;
  Image raster;  ///< Nonzero on and inside the region outline. Matching does not read it.
  Box region;    ///< The bounding box of the raster; never empty.

  /// Whether few of the outline's points are of value 1, by the two outline fractions of the parameters.
  bool fewOutlinePointsA = false;
  bool fewOutlinePointsB = false;

  EngineVector<MatchPoint> points;  ///< In the order of the lines.
  NearestPointMap pointMap;
  int spacing = kSeedDistanceScale;  ///< In map units; a point further from every line is unmatched.
  GridCell densestWindow;            ///< The 4 × 4 window with the most points.
  int densestWindowCount = 0;

  EngineVector<uint8_t> lineWeights;  ///< Each line's share of all vein points, in 255ths.
  double longLineShare = 0;           ///< The share of the two longest lines together.
  LineSegmentTable segments;
  SegmentSpread spread;
  MomentGrid momentGrid;  ///< Empty unless built under `kBuildMomentGrid`.

  /// The map cell at `p` if that lies in the image and within `limit` of a point, else null.
  const SeedCell* FindNear(PixelPosition p, int limit) const {
    if (!size.Contains(p.x, p.y)) return nullptr;
    const SeedCell& cell = pointMap(p.x, p.y);
    return cell.distance <= limit ? &cell : nullptr;
  }

  /// The same within the line spacing.
  const SeedCell* FindNear(PixelPosition p) const { return FindNear(p, spacing); }

  /// The line spacing in normalised units.
  double NormalisedSpacing() const {
    return static_cast<double>(spacing) / kSeedDistanceScale / std::max(size.width, size.height);
  }
};

/// The records of one template, one per vein page.
using MatchRecords = EngineVector<MatchRecord>;

/// Which of the two templates of a comparison a record belongs to; only the moment grid differs.
enum class MatchSide { kReference = 0, kInput = 1 };

/// Prepares one entry from its dense vein lines, its dense region outline and its rendered mask (empty for
/// none). Fails with 259 when the sizes differ or are impossible, or there is no region or no vein point.
std::optional<MatchRecord> PrepareMatchRecord(MatchSide side, SegmentList veinLines,
                                              const SegmentList& outline, ImageView mask,
                                              const MatchParams& params, ErrorRecord& error);

/// Prepares every entry of a decoded template; move the pages in when they are no longer needed. Code 4 for a
/// template without a vein page or a line page.
std::optional<MatchRecords> BuildMatchData(PageList pages, MatchSide side, const MatchParams& params,
                                           ErrorRecord& error);

/// Drops the rasters, which only the difference coder needs.
void FreeMatchDataTemp(std::span<MatchRecord> records);

}  // namespace kel
