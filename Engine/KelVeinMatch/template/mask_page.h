// Filling, rendering and applying the region that a template excludes.
#pragma once

#include <cstdint>
#include <optional>

#include "base/outcome.h"
#include "base/plane.h"
#include "imaging/segment_list.h"
#include "template/page_list.h"

namespace kel {

/// Masks are given on a square grid of this side, whatever the size of the image.
inline constexpr int kMaskGridSide = 128;

/// A rectangle on the mask grid, all four edges included.
struct MaskRectangle {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = 0;
  int32_t y1 = 0;
};

/// A box by its edges, in pixels of the vein-line image.
struct EdgeBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

enum class MaskResult { kSet, kNothingSet };

/// Makes the page a rectangle in the image of `veins`. Sets nothing when the image or the rectangle is empty.
MaskResult SetMaskRectangle(const SegmentList& veins, const MaskRectangle& rectangle, MaskPage& page);

/// Makes the page the 40 × 40 grid corner opposite the image corner that `box` is nearest to.
MaskResult SetMaskCorner(const EdgeBox& box, const SegmentList& veins, MaskPage& page);

/// Samples a mask of the grid's size at another size.
Image ScaleMaskImage(ImageView mask, Size size);

/// Makes the page the contours of a mask of the grid's size (else code 2), scaled to the image of `veins`.
/// A blank mask sets nothing and leaves code 4 in the record.
std::optional<MaskResult> TraceMaskImage(const SegmentList& veins, ImageView mask, MaskPage& page,
                                         ErrorRecord& error);

/// The size of the image that the region lies in; empty unless the page holds contours or a polygon.
std::optional<Size> GetMaskPageSize(const MaskPage& page);

/// The region as a mask of that size. Gives nothing when the page has no size or no outline.
Outcome<Image> RenderMaskPage(const MaskPage& page, ErrorRecord& error);

/// Every run of points outside `mask`, which has the list's size, as a segment of its own. A list without
/// segments comes back as it is and leaves code 259 in the record.
std::optional<SegmentList> CutSegmentsByMask(ImageView mask, const SegmentList& lines, ErrorRecord& error);

/// Gives the first capture a mask page: the rectangle, else the mask image, else (empty view) a bare mark.
/// Sets nothing when the list has no vein page.
std::optional<MaskResult> SetMaskPage(const std::optional<MaskRectangle>& rectangle, ImageView mask,
                                      PageList& pages, ErrorRecord& error);

}  // namespace kel
