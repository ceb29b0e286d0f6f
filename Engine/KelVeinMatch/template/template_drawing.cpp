#include "template/template_drawing.h"

#include <algorithm>
#include <span>

#include "template/outline_image.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kFile{31};

constexpr ColourPixel kOutlineColour{0, 0, 255};
constexpr ColourPixel kVeinColour{255, 255, 255};

Size GrowToHold(Size size, std::span<const SegmentList> lists) {
  for (const SegmentList& list : lists) {
    size.width = std::max(size.width, list.offset.x + list.size.width);
    size.height = std::max(size.height, list.offset.y + list.size.height);
  }
  return size;
}

void Draw(std::span<const SegmentList> lists, ColourPixel colour, Plane<ColourPixel>& image) {
  for (const SegmentList& list : lists) {
    for (const Segment& segment : list.segment) {
      for (const auto [x, y] : segment.point) {
        if (Size(list.size).Contains(x, y)) image(list.offset.x + x, list.offset.y + y) = colour;
      }
    }
  }
}

}  // namespace

std::optional<Plane<ColourPixel>> DrawTemplateRGB(ByteView stream, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto features = DecodeFeatureSet(stream, error);
  const Size size = features ? GrowToHold(GrowToHold({}, features->veins), features->outlines) : Size{};
  if (size.Area() == 0 || !IsPlausibleImageSize(size)) return Fail(kFile, ErrorCode::kNotPossible, error);

  Plane<ColourPixel> image(size);
  Draw(features->outlines, kOutlineColour, image);
  Draw(features->veins, kVeinColour, image);
  return image;
}

}  // namespace kel
