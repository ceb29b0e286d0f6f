// A spatial hash that finds the segment points near a position by visiting only the cells within reach.
#pragma once

#include <cstdint>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/segment_list.h"
#include "platform/allocators.h"

namespace kel {

/// A position with its two tags, each 0 to 65535.
struct BucketPoint {
  Point position;
  int segment = 0;
  int index = 0;  ///< Of the point within its segment.

  friend constexpr bool operator==(const BucketPoint&, const BucketPoint&) = default;
};

enum class BucketMetric {
  kEuclidean = 2,   ///< dx² + dy² ≤ r²
  kChessboard = 8,  ///< max(|dx|, |dy|) ≤ r
};

class BucketSearch;

/// Searches report cell by cell in row order, and within a cell in the order of insertion. They find nothing
/// around a centre outside the image, or with a negative radius.
class BucketGrid {
 public:
  /// Files a point. False, with nothing filed, when it lies outside the image or a tag is out of range.
  bool InsertBucketPoint(const BucketPoint& point);

  /// Whether a point with this position and these tags is filed.
  bool FindBucketPoint(const BucketPoint& point) const;

  /// Removes the first filed point that equals `point`; false when there is none.
  bool RemoveBucketPoint(const BucketPoint& point);

  /// The number of points within `radius` of `centre`.
  int CountBucketPoints(Point centre, BucketMetric metric, int radius) const;

  /// The points within `radius` of `centre`.
  EngineVector<BucketPoint> CollectBucketPoints(Point centre, BucketMetric metric, int radius) const;

  /// The same points one at a time, without allocating. The grid must not change meanwhile.
  BucketSearch BeginBucketSearch(Point centre, BucketMetric metric, int radius) const;

 private:
  friend class BucketSearch;
  friend std::optional<BucketGrid> CreateBucketGrid(Size size, Size cellSize, ErrorRecord& error);

  static constexpr int kNoNode = -1;
  struct Node {
    BucketPoint point;
    int next = kNoNode;
  };
  struct Chain {
    int first = kNoNode;
    int last = kNoNode;
  };

  BucketGrid(Size size, Size cellSize);

  Size size_;
  Size cellSize_;
  Plane<Chain> cells_;
  EngineVector<Node> nodes_;
};

/// A neighbourhood search in progress.
class BucketSearch {
 public:
  /// The next point within the radius; empty when there is no more.
  std::optional<BucketPoint> NextBucketPoint();

 private:
  friend class BucketGrid;
  BucketSearch(const BucketGrid& grid, Point centre, BucketMetric metric, int radius);
  bool WithinRadius(Point position) const;

  const BucketGrid* grid_;
  Point centre_;
  BucketMetric metric_;
  int radius_;
  Box cells_;
  int nextCell_ = 0;
  int node_ = BucketGrid::kNoNode;
};

/// An empty grid over an image of `size`. Code 2 unless all four sides are 1 to 65535.
std::optional<BucketGrid> CreateBucketGrid(Size size, Size cellSize, ErrorRecord& error);

}  // namespace kel
