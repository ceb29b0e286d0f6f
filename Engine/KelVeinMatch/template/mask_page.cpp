/*
 * Builds mask pages and applies masks. A mask starts on a square grid, as a rectangle, a corner or
 * an image, and is scaled to the size of the vein lines. It is stored as a polygon in `linelist`
 * or as traced contours in `seglist`, with `attr` telling which. Rendering turns either form back
 * into a filled image, and cutting uses such an image to keep the parts of lines outside it.
 */
#include "template/mask_page.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

#include "imaging/contours.h"
#include "imaging/polyline.h"
#include "template/outline_image.h"

namespace kel {
namespace {

constexpr SourceFile kFile{37};

constexpr int kCornerSide = 40;
constexpr int kFarCorner = kMaskGridSide - kCornerSide;

// Scales in 64 bits, so that the product cannot overflow, then clamps to the last pixel that
// exists and fits a byte. With a side of 100 the grid's far edge maps to 100 and becomes 99; with
// a side of 300 the limit is 255.
uint8_t GridToPixel(int32_t value, int side) {
  const int lastPixel = std::min<int>(side - 1, std::numeric_limits<uint8_t>::max());
  return static_cast<uint8_t>(std::clamp<int64_t>(int64_t{value} * side / kMaskGridSide, 0, lastPixel));
}

Outcome<Image> FillMask(const SegmentList& contours, ErrorRecord& error) {
  if (contours.segment.empty()) return kNothing;
  auto mask = FillStoredOutline(contours, error);
  if (!mask) return kFailed;
  return std::move(*mask);
}

}  // namespace

// The form and header are set before the checks, so `kNothingSet` leaves a polygon page without
// segments. `seglist` is not touched.
MaskResult SetMaskRectangle(const SegmentList& veins, const MaskRectangle& rectangle, MaskPage& page) {
  page.attr = MaskForm::kPolygon;
  page.linelist = CopySegmentListHeader(veins);
  page.linelist.attr = SegmentForm::kPolyline;
  const Size size = veins.size;
  if (size.Area() == 0) return MaskResult::kNothingSet;

  const uint8_t x0 = GridToPixel(rectangle.x0, size.width);
  const uint8_t y0 = GridToPixel(rectangle.y0, size.height);
  const uint8_t x1 = GridToPixel(rectangle.x1, size.width);
  const uint8_t y1 = GridToPixel(rectangle.y1, size.height);
  if (x0 > x1 || y0 > y1) return MaskResult::kNothingSet;

  Segment polygon{.point = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
  // A contour ends next to its first point, not on it.
  if (y1 > y0 + 1) polygon.point.push_back({x0, static_cast<uint8_t>(y0 + 1)});
  page.linelist.segment.push_back(std::move(polygon));
  return MaskResult::kSet;
}

// Puts the mask in the corner opposite the one that the box comes nearest to, by the summed
// distances of two edges. A box close to the left and top edges gives the far corner on both axes.
// On a tie the earlier candidate wins.
MaskResult SetMaskCorner(const EdgeBox& box, const SegmentList& veins, MaskPage& page) {
  const int64_t left = std::abs(int64_t{box.left});
  const int64_t top = std::abs(int64_t{box.top});
  const int64_t right = std::abs(veins.size.width - int64_t{box.right});
  const int64_t bottom = std::abs(veins.size.height - int64_t{box.bottom});

  struct Candidate {
    int64_t distance;
    int32_t x0;
    int32_t y0;
  };
  const std::array<Candidate, 4> candidates{{{left + top, kFarCorner, kFarCorner},
                                             {left + bottom, kFarCorner, 0},
                                             {right + top, 0, kFarCorner},
                                             {right + bottom, 0, 0}}};
  const Candidate& best = *std::ranges::min_element(candidates, {}, &Candidate::distance);
  // Clears contours of an earlier mask, which setting the rectangle would leave behind.
  page = {};
  return SetMaskRectangle(veins, {best.x0, best.y0, best.x0 + kCornerSide - 1, best.y0 + kCornerSide - 1},
                          page);
}

Image ScaleMaskImage(ImageView mask, Size size) {
  Image scaled(size);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      // Takes the nearest grid cell at or before the pixel. The mask must be a full grid, as the
      // indices run up to its side less one.
      if (mask(x * kMaskGridSide / size.width, y * kMaskGridSide / size.height) != 0) scaled(x, y) = kMaskSet;
    }
  }
  return scaled;
}

std::optional<MaskResult> TraceMaskImage(const SegmentList& veins, ImageView mask, MaskPage& page,
                                         ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (mask.GetSize() != Size{kMaskGridSide, kMaskGridSide}) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  page.attr = MaskForm::kContours;
  const Size size = veins.size;
  if (size.Area() == 0) return MaskResult::kNothingSet;
  if (!IsPlausibleImageSize(size)) return Fail(kFile, ErrorCode::kNotPossible, error);

  const Image scaled = ScaleMaskImage(mask, size);
  // Shrinking can skip every set cell. The error is recorded, but the caller gets a result, not a
  // failure.
  if (std::ranges::find(scaled.Pixels(), kMaskSet) == scaled.Pixels().end()) {
    static_cast<void>(Fail(kFile, ErrorCode::kStepFailed, error));
    return MaskResult::kNothingSet;
  }
  auto contours = TraceContours(scaled, error);
  if (!contours) return kFailed;
  page.seglist = std::move(*contours);
  return MaskResult::kSet;
}

std::optional<Size> GetMaskPageSize(const MaskPage& page) {
  if (page.attr == MaskForm::kContours) return page.seglist.size;
  if (page.attr == MaskForm::kPolygon) return page.linelist.size;
  return std::nullopt;
}

Outcome<Image> RenderMaskPage(const MaskPage& page, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto size = GetMaskPageSize(page);
  if (!size || size->Area() == 0) return kNothing;
  if (page.attr == MaskForm::kContours) return FillMask(page.seglist, error);
  // A polygon holds just its corners, so the chain between them is restored before filling.
  const auto contours = DensifySegmentList(page.linelist, error);
  if (!contours) return kFailed;
  return FillMask(*contours, error);
}

std::optional<SegmentList> CutSegmentsByMask(ImageView mask, const SegmentList& lines, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  // Records an error without stopping: the result is then a list with a header and no runs.
  if (lines.segment.empty()) static_cast<void>(Fail(kFile, ErrorCode::kNotPossible, error));
  const auto masked = [&](Point point) {
    // Points beyond the mask image count as unmasked and are kept.
    return mask.Contains(point.x, point.y) && mask(point.x, point.y) != 0;
  };

  SegmentList runs = CopySegmentListHeader(lines);
  if (!AppendRunsOutside(lines, masked, runs, error)) return kFailed;
  return runs;
}

std::optional<MaskResult> SetMaskPage(const std::optional<MaskRectangle>& rectangle, ImageView mask,
                                      PageList& pages, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto veinIndex = FindPageIndex<VeinPage>(pages);
  if (!veinIndex) return MaskResult::kNothingSet;
  size_t slot = *veinIndex + 1;
  // The mask goes behind the vein page and its line page, if one follows directly: for a vein page
  // at 3 that is slot 5, otherwise 4.
  if (FindPageIndex<LinePage>(pages, slot) == slot) ++slot;

  MaskPage& page = ReplacePageAt<MaskPage>(slot, pages);
  // Looked up after the list has changed, since that may move pages. The index still holds,
  // because the slot lies behind it.
  const SegmentList& veins = std::get<VeinPage>(pages[*veinIndex]).lines;
  if (rectangle) {
    SetMaskRectangle(veins, *rectangle, page);
  } else if (mask.Empty()) {
    page.attr = MaskForm::kMarked;
  } else if (!TraceMaskImage(veins, mask, page, error)) {
    return kFailed;
  }
  // The page is in the list by now, even if the rectangle or image left it without a shape.
  return MaskResult::kSet;
}

}  // namespace kel
