#include "imaging/bucket_grid.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "base/numeric.h"
#include "imaging/segment_list.h"

namespace kel {
namespace {

constexpr SourceFile kFile{38};
constexpr int kMaxWord = std::numeric_limits<uint16_t>::max();

bool IsTag(int value) { return value >= 0 && value <= kMaxWord; }

int CellsFor(int side, int cellSide) { return (side + cellSide - 1) / cellSide; }

}  // namespace

std::optional<BucketGrid> CreateBucketGrid(Size size, Size cellSize, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto [shortest, longest] = std::minmax({size.width, size.height, cellSize.width, cellSize.height});
  if (shortest < 1 || longest > kMaxWord) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  // No point lies beyond the range, so a larger image needs no more cells.
  return BucketGrid({std::min(size.width, kPointRange), std::min(size.height, kPointRange)}, cellSize);
}

BucketGrid::BucketGrid(Size size, Size cellSize)
    : size_(size),
      cellSize_(cellSize),
      cells_({CellsFor(size.width, cellSize.width), CellsFor(size.height, cellSize.height)}) {}

bool BucketGrid::InsertBucketPoint(const BucketPoint& point) {
  const auto [x, y] = point.position;
  if (!size_.Contains(x, y) || !IsTag(point.segment) || !IsTag(point.index)) return false;
  const int node = static_cast<int>(nodes_.size());
  nodes_.push_back({point});
  Chain& chain = cells_(x / cellSize_.width, y / cellSize_.height);
  (chain.last == kNoNode ? chain.first : nodes_[chain.last].next) = node;
  chain.last = node;
  return true;
}

bool BucketGrid::FindBucketPoint(const BucketPoint& point) const {
  BucketSearch search = BeginBucketSearch(point.position, BucketMetric::kChessboard, 0);
  while (const auto filed = search.NextBucketPoint()) {
    if (*filed == point) return true;
  }
  return false;
}

bool BucketGrid::RemoveBucketPoint(const BucketPoint& point) {
  const auto [x, y] = point.position;
  if (!size_.Contains(x, y)) return false;
  Chain& chain = cells_(x / cellSize_.width, y / cellSize_.height);
  for (int previous = kNoNode, node = chain.first; node != kNoNode;
       previous = node, node = nodes_[node].next) {
    if (nodes_[node].point != point) continue;
    (previous == kNoNode ? chain.first : nodes_[previous].next) = nodes_[node].next;
    if (chain.last == node) chain.last = previous;
    return true;
  }
  return false;
}

int BucketGrid::CountBucketPoints(Point centre, BucketMetric metric, int radius) const {
  int count = 0;
  for (BucketSearch search = BeginBucketSearch(centre, metric, radius); search.NextBucketPoint();) ++count;
  return count;
}

EngineVector<BucketPoint> BucketGrid::CollectBucketPoints(Point centre, BucketMetric metric,
                                                          int radius) const {
  EngineVector<BucketPoint> points;
  BucketSearch search = BeginBucketSearch(centre, metric, radius);
  while (const auto point = search.NextBucketPoint()) points.push_back(*point);
  return points;
}

BucketSearch BucketGrid::BeginBucketSearch(Point centre, BucketMetric metric, int radius) const {
  return {*this, centre, metric, radius};
}

BucketSearch::BucketSearch(const BucketGrid& grid, Point centre, BucketMetric metric, int radius)
    : grid_(&grid), centre_(centre), metric_(metric), radius_(std::min(radius, 2 * kPointRange)) {
  if (radius < 0 || !grid.size_.Contains(centre.x, centre.y)) return;
  cells_.x = std::max(centre.x - radius_, 0) / grid.cellSize_.width;
  cells_.y = std::max(centre.y - radius_, 0) / grid.cellSize_.height;
  cells_.width = std::min(centre.x + radius_, grid.size_.width - 1) / grid.cellSize_.width - cells_.x + 1;
  cells_.height = std::min(centre.y + radius_, grid.size_.height - 1) / grid.cellSize_.height - cells_.y + 1;
}

std::optional<BucketPoint> BucketSearch::NextBucketPoint() {
  while (true) {
    while (node_ != BucketGrid::kNoNode) {
      const BucketGrid::Node& node = grid_->nodes_[node_];
      node_ = node.next;
      if (WithinRadius(node.point.position)) return node.point;
    }
    if (nextCell_ == cells_.width * cells_.height) return std::nullopt;
    node_ = grid_->cells_(cells_.x + nextCell_ % cells_.width, cells_.y + nextCell_ / cells_.width).first;
    ++nextCell_;
  }
}

bool BucketSearch::WithinRadius(Point position) const {
  const int dx = std::abs(position.x - centre_.x);
  const int dy = std::abs(position.y - centre_.y);
  if (metric_ == BucketMetric::kChessboard) return std::max(dx, dy) <= radius_;
  return Square(dx) + Square(dy) <= Square(radius_);
}

}  // namespace kel
