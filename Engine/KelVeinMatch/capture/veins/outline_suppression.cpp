#include "capture/veins/outline_suppression.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "base/numeric.h"

namespace kel {
namespace {

/// An outline's direction is its chord over up to this many points to each side.
constexpr int kChordReach = 3;
constexpr uint16_t kFarAway = 65534;

/// Distances from the outside in units of the scale: where lines begin to survive, where exactly those at
/// more than 45 degrees to the outline do, and from where all do.
constexpr double kAllRemovedUpTo = 2;
constexpr double kHalfRemovedFrom = 3;
constexpr double kHalfRemovedUpTo = 5;
constexpr double kNoneRemovedBeyond = 6;

struct Direction {
  int8_t dx = 0;
  int8_t dy = 0;
  bool known = false;
};

/// What a pixel knows of the outline.
struct OutlineRecord {
  uint16_t distance = 0;  // City-block, to the nearest pixel outside the mask or on the image's border.
  Direction direction;    // Of the outline there.
  bool seed = false;      // On the outline itself.
};

using OutlineRecords = Plane<OutlineRecord>;

OutlineRecords StartRecords(ImageView mask) {
  OutlineRecords records(mask.GetSize());
  for (int y = 1; y < mask.Height() - 1; ++y) {
    for (int x = 1; x < mask.Width() - 1; ++x) {
      if (mask(x, y) != 0) records(x, y).distance = kFarAway;
    }
  }
  return records;
}

void SeedOutlineDirections(const Segment& outline, OutlineRecords& records) {
  const auto count = static_cast<int>(outline.point.size());
  if (count < 2) return;
  const int reach = std::min(kChordReach, count / 2);
  for (int j = 0; j < count; ++j) {
    const int from = j < reach ? j : j - reach;
    const int to = j < count - reach ? j + reach : j;
    const int dx = outline.point[to].x - outline.point[from].x;
    const int dy = outline.point[to].y - outline.point[from].y;
    const Point point = outline.point[j];
    if (std::max(std::abs(dx), std::abs(dy)) > to - from || !records.Contains(point.x, point.y)) continue;
    OutlineRecord& record = records(point.x, point.y);
    record.direction = {static_cast<int8_t>(dx), static_cast<int8_t>(dy), true};
    record.seed = true;
  }
}

void TakeFromNearer(OutlineRecord& record, const OutlineRecord& vertical, const OutlineRecord& horizontal) {
  const bool takeVertical = vertical.distance == horizontal.distance
                                ? vertical.direction.known
                                : vertical.distance < horizontal.distance;
  const OutlineRecord& nearer = takeVertical ? vertical : horizontal;
  const int distance = nearer.distance + 1;
  if (distance < record.distance) {
    record.distance = static_cast<uint16_t>(distance);
    if (!record.seed) record.direction = nearer.direction;
  } else if (distance == record.distance && !record.direction.known) {
    record.direction = nearer.direction;
  }
}

/// One raster pass in the given sense (1 or -1) of each axis. The border is at distance 0 and never changes.
/// The senses are constants, so that each pass steps through memory without multiplying.
template <int kStepX, int kStepY>
void PropagateOutlineDirections(PlaneView<OutlineRecord> records) {
  const Size inner{records.Width() - 2, records.Height() - 2};
  for (int row = 0, y = kStepY > 0 ? 1 : inner.height; row < inner.height; ++row, y += kStepY) {
    const std::span<OutlineRecord> line = records.Row(y);
    const std::span<const OutlineRecord> previous = records.Row(y - kStepY);
    for (int column = 0, x = kStepX > 0 ? 1 : inner.width; column < inner.width; ++column, x += kStepX) {
      if (line[x].distance != 0) TakeFromNearer(line[x], previous[x], line[x - kStepX]);
    }
  }
}

/// The parallelism from which a line is removed: it rises from -1 to 1 with the distance, pausing at 0.
double RemovalThreshold(double distance, double unit) {
  if (distance <= kHalfRemovedFrom * unit) return distance / unit - kHalfRemovedFrom;
  if (distance <= kHalfRemovedUpTo * unit) return 0;
  return distance / unit - kHalfRemovedUpTo;
}

bool BelongsToOutline(LineVector line, const OutlineRecord& record, double unit) {
  if (record.distance <= kAllRemovedUpTo * unit) return true;
  if (record.distance > kNoneRemovedBeyond * unit || !record.direction.known) return false;

  const int dx = record.direction.dx;
  const int dy = record.direction.dy;
  const double norm = line.SquaredStrength() * Square(dx * dx + dy * dy);
  if (!(norm > 0)) return false;
  // The signed square of the cosine between the doubled angles: 1 along the outline, -1 across it.
  const double dot = (dx * dx - dy * dy) * line.c + 2 * dx * dy * line.s;
  const double parallelism = dot * std::abs(dot) / norm;
  return parallelism >= RemovalThreshold(record.distance, unit);
}

void FilterOutlineParallel(LineField& field, const OutlineRecords& records, double unit) {
  for (size_t i = 0; i < field.Pixels().size(); ++i) {
    LineVector& line = field.Pixels()[i];
    if (line.IsLine() && BelongsToOutline(line, records.Pixels()[i], unit)) line = {};
  }
}

}  // namespace

void SuppressOutlineLines(LineField& field, ImageView mask, const SegmentList& outlines, double scale) {
  OutlineRecords records = StartRecords(mask);
  for (const Segment& outline : outlines.segment) SeedOutlineDirections(outline, records);
  PropagateOutlineDirections<1, 1>(records);
  PropagateOutlineDirections<-1, 1>(records);
  PropagateOutlineDirections<1, -1>(records);
  PropagateOutlineDirections<-1, -1>(records);
  FilterOutlineParallel(field, records, Round(scale));
}

}  // namespace kel
