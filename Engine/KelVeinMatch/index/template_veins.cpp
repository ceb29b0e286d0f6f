/*
 * Decodes a template and gives its vein lines either as a drawn mask or as a list of segments.
 * Both parse functions start with the same decoding step and hand on its status when it fails. The
 * mask places each list at its offset, while the segment list keeps the points as they are stored.
 */
#include "index/template_veins.h"

#include <algorithm>
#include <utility>

#include "template/outline_image.h"
#include "template/template_codec.h"

namespace kel {
namespace {

Size Cover(Size a, Size b) { return {std::max(a.width, b.width), std::max(a.height, b.height)}; }

// The far corner measured from the image origin: an offset of 10 and a width of 90 reach 100.
Size GetSegmentListExtent(const SegmentList& list) {
  return {list.offset.x + list.size.width, list.offset.y + list.size.height};
}

void DrawSegmentPoints(const SegmentList& list, Image& image) {
  for (const Segment& segment : list.segment) {
    for (const Point point : segment.point) {
      const int x = list.offset.x + point.x;
      const int y = list.offset.y + point.y;
      // The list's own bound is inclusive, so `Contains` must guard the write as well: at offset 0
      // and width 100, a point at x = 100 passes the first test.
      if (point.x <= list.size.width && point.y <= list.size.height && image.Contains(x, y)) {
        image(x, y) = kMaskSet;
      }
    }
  }
}

}  // namespace

IndexResult<FeatureSet> DecodeIndexSource(ByteView stream, ErrorRecord& error) {
  if (stream.empty()) return IndexStatus::kInvalidArgument;
  auto features = DecodeFeatureSet(stream, error);
  if (!features || (features->veins.empty() && features->outlines.empty())) {
    return IndexStatus::kInvalidArgument;
  }
  return std::move(*features);
}

IndexResult<Image> DrawVeinImage(const FeatureSet& features) {
  Size size;
  for (const SegmentList& list : features.veins) size = Cover(size, GetSegmentListExtent(list));
  // Outlines only enlarge the image; their points are not drawn. A template with outlines alone
  // therefore gives a mask without any vein point.
  for (const SegmentList& list : features.outlines) size = Cover(size, GetSegmentListExtent(list));
  if (size.Area() == 0 || !IsPlausibleImageSize(size)) return IndexStatus::kInvalidArgument;
  Image image(size);
  for (const SegmentList& list : features.veins) DrawSegmentPoints(list, image);
  return image;
}

VeinChains CollectChainPoints(const FeatureSet& features) {
  VeinChains chains;
  for (const SegmentList& list : features.veins) {
    chains.segments.insert(chains.segments.end(), list.segment.begin(), list.segment.end());
    // Offsets are left out here too, so that the size matches the stored coordinates.
    chains.size = Cover(chains.size, list.size);
  }
  return chains;
}

IndexResult<Image> ParseTemplateImage(ByteView stream, ErrorRecord& error) {
  const auto features = DecodeIndexSource(stream, error);
  if (!features) return features.GetStatus();
  return DrawVeinImage(*features);
}

IndexResult<VeinChains> ParseTemplateChains(ByteView stream, ErrorRecord& error) {
  const auto features = DecodeIndexSource(stream, error);
  if (!features) return features.GetStatus();
  return CollectChainPoints(*features);
}

}  // namespace kel
