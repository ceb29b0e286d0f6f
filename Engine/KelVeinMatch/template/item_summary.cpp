/*
 * Decodes a template and condenses it into one record per page. Line pages are first paired with
 * the vein pages they serve, and without a valid pairing there is no summary. Mask pages are then
 * summarised on their own, in the pass that creates the records. Last, each pairing fills its line
 * page's region, measures it, and uses that box and region to bin the points of its vein pages.
 * Records and pages share their indices throughout.
 */
#include "template/item_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "base/numeric.h"
#include "imaging/polyline.h"
#include "template/extension_page.h"
#include "template/outline_image.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kFile{79};

/// The pieces of an outline follow one another round a ring, so the end of one and the start of the next are
/// usually the same corner. `kJointFree` counts such a joint once.
enum class Counting { kPlain, kJointFree };

// The modulo closes the ring, so the last piece is compared with the first, and a lone piece with
// its own start. A piece ending at (10, 20) before one starting at (11, 20) loses its last point,
// as both differences are at most 1. The index must be valid, which also rules out an empty list.
std::span<const Point> CountedPoints(const SegmentList& list, size_t index, Counting counting) {
  const std::span<const Point> points = list.segment[index].point;
  const std::span<const Point> next = list.segment[(index + 1) % list.segment.size()].point;
  if (counting == Counting::kPlain || points.empty() || next.empty()) return points;
  const bool joined =
      std::abs(points.back().x - next.front().x) <= 1 && std::abs(points.back().y - next.front().y) <= 1;
  return joined ? points.first(points.size() - 1) : points;
}

EngineVector<Point> ListPoints(const SegmentList& list, Counting counting) {
  EngineVector<Point> all;
  for (size_t index = 0; index < list.segment.size(); ++index) {
    const auto points = CountedPoints(list, index, counting);
    all.insert(all.end(), points.begin(), points.end());
  }
  return all;
}

/// The list's vertices if they fit, without the joints if only then.
template <size_t Capacity>
std::optional<VertexList<Capacity>> FitVertices(const SegmentList& polylines) {
  // Joints are dropped only when the plain count is too high: 34 points with 4 joints become 30
  // and fit a capacity of 32.
  for (const Counting counting : {Counting::kPlain, Counting::kJointFree}) {
    const EngineVector<Point> points = ListPoints(polylines, counting);
    if (points.size() > Capacity) continue;
    VertexList<Capacity> vertices{.count = static_cast<int32_t>(points.size())};
    std::ranges::copy(points, vertices.points.begin());
    return vertices;
  }
  return std::nullopt;
}

/// Simplifies ever more coarsely; an outline that never fits becomes three evenly spaced points.
template <size_t Capacity>
std::optional<VertexList<Capacity>> SimplifyToPointBudget(const SegmentList& chains, ErrorRecord& error) {
  constexpr std::array kTolerances{6.0, 7.0, 9.0, 13.0, 21.0};
  // The finest tolerance that fits wins, so detail is given up only as far as the capacity
  // demands. A failed simplification ends the search at once instead of trying the next tolerance.
  for (const double tolerance : kTolerances) {
    const auto polylines = SimplifySegmentList(chains, tolerance, error);
    if (!polylines) return kFailed;
    if (const auto vertices = FitVertices<Capacity>(*polylines)) return vertices;
  }
  // The chains have at least as many points as the polylines that were too many.
  constexpr int kTriangle = 3;
  static_assert(Capacity >= kTriangle);
  const EngineVector<Point> points = ListPoints(chains, Counting::kJointFree);
  VertexList<Capacity> triangle{.count = kTriangle};
  for (size_t corner = 0; corner < kTriangle; ++corner) {
    // Of 100 points, those at 0, 33 and 66 are taken.
    triangle.points[corner] = points[corner * points.size() / kTriangle];
  }
  return triangle;
}

// The box starts inverted, at (width, height) to (0, 0), so the first row with a set pixel
// replaces all four sides. Each row is trimmed from both ends: set pixels in columns 3 to 7 give
// left 3 and right 8. Blank rows are skipped and leave the box alone.
OutlineItem MeasureRegion(ImageView region) {
  OutlineItem item{.x0 = region.Width(), .y0 = region.Height()};
  for (int y = 0; y < region.Height(); ++y) {
    const auto row = region.Row(y);
    int left = 0;
    int right = region.Width();
    while (left < right && row[left] == 0) ++left;
    while (left < right && row[right - 1] == 0) --right;
    if (left == right) continue;
    item.x0 = std::min(item.x0, left);
    item.y0 = std::min(item.y0, y);
    item.x1 = std::max(item.x1, right);
    // Rows come in rising order, so the latest one with pixels is the lowest and needs no maximum.
    item.y1 = y + 1;
    // Gaps between the row's ends are tested again, so holes do not add to the area.
    for (int x = left; x < right; ++x) item.area += row[x] != 0 ? 1 : 0;
  }
  return item;
}

std::optional<OutlineItem> SummariseOutline(const LinePage& page, ImageView region, ErrorRecord& error) {
  auto vertices = FitVertices<kOutlineItemVertices>(page.linelist);
  // The stored polyline is preferred. An empty one fits with a count of 0, so that is tested
  // separately and leads to the dense chains as well.
  if (!vertices || vertices->count == 0) {
    vertices = SimplifyToPointBudget<kOutlineItemVertices>(page.seglist, error);
  }
  if (!vertices) return kFailed;
  OutlineItem item = MeasureRegion(region);
  item.vertices = *vertices;
  return item;
}

std::optional<MaskItem> SummariseMask(const MaskPage& page, ErrorRecord& error) {
  if (page.attr == MaskForm::kEmpty) return Fail(kFile, ErrorCode::kNotPossible, error);
  std::optional<VertexList<kMaskItemVertices>> vertices;
  // A polygon with too many points is no failure: the item keeps a vertex count of 0, as it does
  // for a form without a shape. Contours are simplified until they fit, so there an empty result
  // means an error.
  if (page.attr == MaskForm::kPolygon) vertices = FitVertices<kMaskItemVertices>(page.linelist);
  if (page.attr == MaskForm::kContours) {
    vertices = SimplifyToPointBudget<kMaskItemVertices>(page.seglist, error);
    if (!vertices) return kFailed;
  }
  return vertices ? MaskItem{*vertices} : MaskItem{};
}

double LengthDeviation(const SegmentList& lines) {
  if (lines.segment.empty()) return 0;
  double sumOfSquares = 0;
  for (const Segment& segment : lines.segment) {
    sumOfSquares += Square(static_cast<double>(segment.point.size()));
  }
  const auto count = static_cast<double>(lines.segment.size());
  // Mean of the squares less the square of the mean: lengths 2 and 4 give 20 / 2 - 9 = 1. With
  // equal lengths rounding can push this slightly below 0, which the next line keeps from the
  // square root.
  const double variance = sumOfSquares / count - Square(static_cast<double>(CountPoints(lines)) / count);
  return variance > 0 ? std::sqrt(variance) : 0;
}

VeinItem SummariseVeins(const SegmentList& lines, const OutlineItem& box, ImageView region) {
  VeinItem item{.segmentCount = static_cast<int32_t>(lines.segment.size()),
                .pointCount = static_cast<int32_t>(CountPoints(lines)),
                .lengthDeviation = LengthDeviation(lines)};
  for (const Segment& segment : lines.segment) {
    for (const auto [x, y] : segment.point) {
      // This test also protects the divisions below. `box` must be measured from this same
      // `region`: a set pixel then lies inside the box, so its sides are not 0 and row and column
      // stay within 0 to 3. In a box from 10 to 50, x = 49 gives 39 * 4 / 40 = 3.
      if (!region.Contains(x, y) || region(x, y) == 0) continue;
      const int column = (x - box.x0) * VeinItem::kGridSide / (box.x1 - box.x0);
      const int row = (y - box.y0) * VeinItem::kGridSide / (box.y1 - box.y0);
      const int cell = column + VeinItem::kGridSide * row;
      ++item.counts[cell];
      // Holds the sum of the segment values, one for each point, until the loop below divides it
      // by the count. Long segments therefore weigh more, and cells without points stay 0.
      item.meanValues[cell] += segment.val;
    }
  }
  for (size_t cell = 0; cell < VeinItem::kCells; ++cell) {
    if (item.counts[cell] > 0) item.meanValues[cell] /= item.counts[cell];
  }
  return item;
}

/// A line page and the vein pages that it serves, by page index.
struct CapturePages {
  size_t outline = 0;
  EngineVector<size_t> veins;
};

/// The n-th vein page belongs to the n-th line page, and the last line page serves all further ones. Empty
/// when either kind is missing or a pair differs in size.
EngineVector<CapturePages> PairPages(const PageList& pages) {
  EngineVector<CapturePages> captures;
  for (size_t index = 0; index < pages.size(); ++index) {
    if (std::holds_alternative<LinePage>(pages[index])) captures.push_back({.outline = index});
  }
  if (captures.empty() || !FindPageIndex<VeinPage>(pages)) return {};

  for (size_t index = 0, paired = 0; index < pages.size(); ++index) {
    const auto* vein = std::get_if<VeinPage>(&pages[index]);
    if (vein == nullptr) continue;
    // With two line pages and three vein pages, the veins go to captures 0, 1 and 1.
    CapturePages& capture = captures[std::min(paired++, captures.size() - 1)];
    if (vein->lines.size != std::get<LinePage>(pages[capture.outline]).seglist.size) return {};
    capture.veins.push_back(index);
  }
  return captures;
}

Status SummariseCapture(const CapturePages& capture, const PageList& pages, std::span<ItemRecord> items,
                        ErrorRecord& error) {
  const auto& line = std::get<LinePage>(pages[capture.outline]);
  const auto region = FillStoredOutline(line.seglist, error);
  const auto outline = region ? SummariseOutline(line, *region, error) : std::nullopt;
  if (!outline) return kFailed;
  items[capture.outline].item = *outline;
  // A line page beyond the number of vein pages has no entries here, but its outline is still
  // summarised above.
  for (const size_t index : capture.veins) {
    items[index].item = SummariseVeins(std::get<VeinPage>(pages[index]).lines, *outline, *region);
  }
  return kOk;
}

}  // namespace

Outcome<ItemSummary> BuildItemSummary(ByteView stream, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (stream.size() < kFormatTagSize) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const auto pages = DecodeTemplate(stream, error);
  if (!pages) return pages.Reason();
  const EngineVector<CapturePages> captures = PairPages(*pages);
  if (captures.empty()) return kNothing;

  ItemSummary summary{.inputLength = stream.size(), .tag = ReadTemplateFormatTag(stream)};
  if (const Bytes* extension = GetExtensionData(*pages)) summary.extension = *extension;
  for (const TemplatePage& page : *pages) {
    // Every page gets a record, even of a kind that has no summary, because the captures address
    // `items` by page index.
    summary.items.push_back({.type = GetPageType(page)});
    if (const auto* mask = std::get_if<MaskPage>(&page)) {
      const auto item = SummariseMask(*mask, error);
      if (!item) return kFailed;
      summary.items.back().item = *item;
    }
  }
  for (const CapturePages& capture : captures) {
    if (!SummariseCapture(capture, *pages, summary.items, error)) return kFailed;
  }
  return summary;
}

}  // namespace kel
