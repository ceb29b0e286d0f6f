#include "capture/veins/blob_check.h"

#include <algorithm>

namespace kel {
namespace {

constexpr SourceFile kFile{84};

constexpr int kEnoughBlobCells = 16;

/// The extent of a structure that continues below the limits.
constexpr int kUnbounded = -1;

/// The columns from the first positive limit to the end of its run.
struct LimitSpan {
  ColumnLimits limits;
  int tolerance = 0;
  int left = 0;
  int right = 0;
  int bottom = 0;  // The largest limit.

  CellRun Clip(CellRun run) const { return {std::max(run.first, left), std::min(run.last, right)}; }
  bool Touches(int x, int y) const { return y - tolerance <= limits[x]; }
};

struct ChainMeasure {
  bool inside = false;    // A cell is at or above its column's limit.
  bool outside = false;   // A cell is below it.
  bool touching = false;  // A cell is within the tolerance of it, or above.
  int downwardExtent = 0;
  int upwardExtent = 0;
};

using ChainMeasures = EngineVector<ChainMeasure>;

bool CheckFilterArgs(Size grid, ColumnLimits limits, const BlobFilterOptions& options) {
  return grid.width > 0 && grid.height > 0 && std::ssize(limits) == grid.width &&
         options.minimumHeight >= 1 && options.rowTolerance >= -grid.height &&
         options.rowTolerance <= grid.height;
}

LimitShape FindLimitSpan(LimitSpan& span) {
  const auto positive = [](int32_t limit) { return limit > 0; };
  const auto begin = std::ranges::find_if(span.limits, positive);
  if (begin == span.limits.end()) return LimitShape::kNoLimit;
  const auto end = std::find_if_not(begin, span.limits.end(), positive);
  if (std::any_of(end, span.limits.end(), positive)) return LimitShape::kSeveralSpans;
  span.left = static_cast<int>(begin - span.limits.begin());
  span.right = static_cast<int>(end - span.limits.begin()) - 1;
  span.bottom = *std::max_element(begin, end);
  return LimitShape::kOneSpan;
}

/// Notes where one run lies. True when the rows below it need not be tested.
bool TestChainRow(CellRun run, int y, const LimitSpan& span, ChainMeasure& measure) {
  const CellRun cells = span.Clip(run);
  if (cells.first > cells.last) return false;
  if (y > span.bottom) {
    measure.outside = true;
    if (measure.touching || y - span.tolerance > span.bottom) return true;
  }
  for (int x = cells.first; x <= cells.last; ++x) {
    measure.touching |= span.Touches(x, y);
    (y > span.limits[x] ? measure.outside : measure.inside) = true;
  }
  return measure.touching && measure.inside && measure.outside;
}

ChainMeasures SetChainFlags(const RunGraph& graph, const LimitSpan& span, int gridHeight) {
  ChainMeasures measures(graph.size());
  for (size_t i = 0; i < graph.size(); ++i) {
    const RunChain& chain = graph[i];
    const int rows = std::min(chain.Height(), gridHeight - chain.firstRow);
    for (int row = 0; row < rows; ++row) {
      if (TestChainRow(chain.runs[row], chain.firstRow + row, span, measures[i])) break;
    }
  }
  return measures;
}

/// The graph's order puts every chain after those above it, so one pass in each direction finds the extents.
void CalcDownwardExtents(const RunGraph& graph, ChainMeasures& measures) {
  for (size_t i = graph.size(); i-- > 0;) {
    bool unbounded = measures[i].outside;
    int longest = 0;
    for (const size_t below : graph[i].below) {
      unbounded |= measures[below].downwardExtent == kUnbounded;
      longest = std::max(longest, measures[below].downwardExtent);
    }
    measures[i].downwardExtent = unbounded ? kUnbounded : graph[i].Height() + longest;
  }
}

void CalcUpwardExtents(const RunGraph& graph, ChainMeasures& measures) {
  for (size_t i = 0; i < graph.size(); ++i) {
    int longest = 0;
    for (const size_t above : graph[i].above) longest = std::max(longest, measures[above].upwardExtent);
    if (longest > 0 || measures[i].inside) measures[i].upwardExtent = graph[i].Height() + longest;
  }
}

/// The height of the tallest structure through a chain.
int ChainExtent(const RunChain& chain, const ChainMeasure& measure) {
  if (measure.upwardExtent == 0) return 0;
  if (measure.downwardExtent == kUnbounded) return kUnbounded;
  return measure.downwardExtent + measure.upwardExtent - chain.Height();
}

void MarkChain(const RunChain& chain, const LimitSpan& span, Image& marks) {
  const int rows = std::min(chain.Height(), marks.Height() - chain.firstRow);
  for (int row = 0; row < rows; ++row) {
    const int y = chain.firstRow + row;
    const CellRun cells = span.Clip(chain.runs[row]);
    for (int x = cells.first; x <= cells.last; ++x) {
      if (span.Touches(x, y)) marks(x, y) = kMaskSet;
    }
  }
}

}  // namespace

std::optional<BlobMarks> FilterBlobChains(const RunGraph& graph, Size grid, ColumnLimits limits,
                                          const BlobFilterOptions& options, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!CheckFilterArgs(grid, limits, options)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  BlobMarks blobs{.marks = Image(grid)};
  if (graph.empty()) return blobs;
  LimitSpan span{.limits = limits, .tolerance = options.rowTolerance};
  blobs.limits = FindLimitSpan(span);
  if (blobs.limits != LimitShape::kOneSpan) return blobs;

  ChainMeasures measures = SetChainFlags(graph, span, grid.height);
  CalcDownwardExtents(graph, measures);
  CalcUpwardExtents(graph, measures);
  for (size_t i = 0; i < graph.size(); ++i) {
    const int extent = ChainExtent(graph[i], measures[i]);
    const bool tall = extent == kUnbounded || extent >= options.minimumHeight;
    if (measures[i].touching && tall) MarkChain(graph[i], span, blobs.marks);
  }
  blobs.markedCount = static_cast<int>(std::ranges::count(blobs.marks.Pixels(), kMaskSet));
  return blobs;
}

double CheckLowResBlobs(ImageView lineGrid, Box box, ColumnLimits limits, int area) {
  // Unusable detector output does not fail the capture, so it must not stay in the engine's record either.
  ErrorRecord ignored;
  const auto graph = LabelRunGraph(lineGrid, box, ignored);
  if (!graph) return 0;
  const auto blobs = FilterBlobChains(*graph, lineGrid.GetSize(), limits, {}, ignored);
  if (!blobs) return 0;
  if (blobs->limits == LimitShape::kNoLimit) return kNoLimitBlobRatio;
  if (blobs->markedCount < kEnoughBlobCells || area <= 0) return 0;
  return static_cast<double>(blobs->markedCount) / area;
}

}  // namespace kel
