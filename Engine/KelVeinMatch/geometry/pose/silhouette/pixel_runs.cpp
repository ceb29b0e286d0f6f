/*
 * Splits an image into horizontal runs of one value and uses them to keep only its largest
 * connected region. `RunList` stores the runs in row order, `LinkToRowAbove` joins those that
 * touch from one row to the next, and `KeepLargestRunRegion` adds up the lengths per region and
 * paints the rest 0.
 */
#include "geometry/pose/silhouette/pixel_runs.h"

#include <algorithm>
#include <numeric>

namespace kel {
namespace {

/// Sets of runs, each named by the run that founded it.
class RunRegions {
 public:
  explicit RunRegions(size_t runCount) : parents_(runCount) {
    std::iota(parents_.begin(), parents_.end(), 0);
  }

  // Follows the parents to the run that is its own parent, and shortens the path on the way by
  // pointing runs at their grandparents.
  int RegionOf(int run) {
    while (parents_[run] != run) run = parents_[run] = parents_[parents_[run]];
    return run;
  }

  /// The region of `keeper` takes over that of `other`.
  void Merge(int keeper, int other) {
    const int region = RegionOf(keeper);
    parents_[RegionOf(other)] = region;
  }

 private:
  EngineVector<int> parents_;
};

/// A run joins the region of the first run that it touches in the row above, and brings the others along.
void LinkToRowAbove(const RunList& list, int y, RunRegions& regions) {
  const auto runs = list.All();
  const int aboveEnd = list.RowStart(y);
  // Runs are sorted by column, so a run above that ends left of this one cannot touch a later one
  // either, and `leftmost` never moves back.
  int leftmost = list.RowStart(y - 1);
  for (int run = aboveEnd; run < list.RowStart(y + 1); ++run) {
    while (leftmost < aboveEnd && runs[leftmost].last < runs[run].first) ++leftmost;
    for (int above = leftmost; above < aboveEnd && runs[above].Touches(runs[run]); ++above) {
      // Below runs 0–2 and 5–7, a run 2–5 first joins the region of 0–2 and then merges that of
      // 5–7 into it.
      regions.Merge(leftmost, above == leftmost ? run : above);
    }
  }
}

}  // namespace

RunList::RunList(ImageView image, uint8_t value) : rowStarts_(image.Height() + 1) {
  for (int y = 0; y < image.Height(); ++y) {
    const auto row = image.Row(y);
    for (int x = 0; x < image.Width(); ++x) {
      if (row[x] != value) continue;
      const int first = x;
      while (x + 1 < image.Width() && row[x + 1] == value) ++x;
      runs_.push_back({first, x, y});
    }
    // A row without runs starts where the next one does. The entry for row 0 is not written here
    // and has to be 0 from the start.
    rowStarts_[y + 1] = static_cast<int>(runs_.size());
  }
}

void PaintRun(const PixelRun& run, uint8_t value, MutableImageView image) {
  std::ranges::fill(image.Row(run.row).subspan(run.first, run.Length()), value);
}

bool KeepLargestRunRegion(MutableImageView image, uint8_t value) {
  const RunList list(image, value);
  const auto runs = list.All();
  if (runs.empty()) return false;

  RunRegions regions(runs.size());
  for (int y = 1; y < image.Height(); ++y) LinkToRowAbove(list, y, regions);
  EngineVector<int> areas(runs.size());
  for (int run = 0; run < std::ssize(runs); ++run) areas[regions.RegionOf(run)] += runs[run].Length();

  // Only founding runs have a non-zero area, so the index found is a region's name. Of equal
  // areas, the one with the lowest index stays.
  const auto largest = std::ranges::max_element(areas) - areas.begin();
  for (int run = 0; run < std::ssize(runs); ++run) {
    if (regions.RegionOf(run) != largest) PaintRun(runs[run], 0, image);
  }
  return true;
}

}  // namespace kel
