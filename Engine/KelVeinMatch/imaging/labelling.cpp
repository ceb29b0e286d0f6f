#include "imaging/labelling.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kel {
namespace {

constexpr SourceFile kHoleFillingFile{58};
constexpr SourceFile kLargestComponentFile{62};
constexpr SourceFile kLabellingFile{65};

using Label = uint16_t;
constexpr Label kOverflowLabel = 4095;
constexpr int kLastPlace = kLabelValues - 1;

/// What each provisional label becomes in the output.
using LabelMap = std::array<uint8_t, kOverflowLabel + 1>;

/// Which provisional labels belong to one region. A merge rewrites the whole chain of the absorbed region, so
/// that a look-up is a single read. The root of a region is its smallest label.
class Equivalences {
 public:
  Equivalences() : entries_(kOverflowLabel + 1) { entries_[kOverflowLabel].root = kOverflowLabel; }

  /// One past the last label given out, the overflow label aside.
  Label End() const { return end_; }
  Label Root(Label label) const { return entries_[label].root; }
  /// 0 for a label that is not a root.
  int Area(Label label) const { return entries_[label].area; }
  /// How many pixels all regions hold together.
  int PixelCount() const { return pixels_; }

  /// The label of a further pixel whose neighbours carry `first` and `second`, 0 standing for none.
  Label AddPixel(Label first, Label second) {
    Label low = Root(first);
    Label high = Root(second);
    if (low > high) std::swap(low, high);
    if (low == 0) {
      low = high != 0 ? high : NewLabel();
    } else if (high != low && high != kOverflowLabel) {
      Merge(low, high);
    }
    ++entries_[low].area;
    ++pixels_;
    return low;
  }

  /// Counts pixels that extend a region without touching another.
  void Grow(Label root, int pixels) {
    entries_[root].area += pixels;
    pixels_ += pixels;
  }

 private:
  struct Entry {
    Label root = 0;
    Label next = 0;
    int area = 0;
  };

  Label NewLabel() {
    if (end_ == kOverflowLabel) return kOverflowLabel;
    entries_[end_].root = end_;
    return end_++;
  }

  void Merge(Label kept, Label absorbed) {
    Label last = absorbed;
    for (Label label = absorbed; label != 0; label = entries_[label].next) {
      entries_[label].root = kept;
      last = label;
    }
    entries_[last].next = std::exchange(entries_[kept].next, absorbed);
    entries_[kept].area += std::exchange(entries_[absorbed].area, 0);
  }

  EngineVector<Entry> entries_;
  Label end_ = 1;
  int pixels_ = 0;
};

/// Provisional labels with a frame of one cell: pixel (x, y) is cell (x + 1, y + 1).
struct Labelling {
  explicit Labelling(Size image) : cells({image.width + 2, image.height + 2}) {}

  Plane<Label> cells;
  Equivalences regions;
};

/// The first set pixel at or after `from`, or the row's length. Spot images and the surroundings of a hand
/// are mostly clear, so it passes over eight clear pixels at a time.
size_t NextSetPixel(std::span<const uint8_t> pixels, size_t from) {
  for (uint64_t eight = 0; from + sizeof eight <= pixels.size(); from += sizeof eight) {
    std::memcpy(&eight, pixels.data() + from, sizeof eight);
    if (eight != 0) break;
  }
  while (from < pixels.size() && pixels[from] == 0) ++from;
  return from;
}

/// The first clear pixel at or after `from`, or the row's length. Masks are mostly set inside the hand, so it
/// passes over eight set pixels at a time.
size_t NextClearPixel(std::span<const uint8_t> pixels, size_t from) {
  constexpr uint64_t kLowBits = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  for (uint64_t eight = 0; from + sizeof eight <= pixels.size(); from += sizeof eight) {
    std::memcpy(&eight, pixels.data() + from, sizeof eight);
    // Nonzero exactly when one of the eight bytes is zero.
    if (((eight - kLowBits) & ~eight & kHighBits) != 0) break;
  }
  while (from < pixels.size() && pixels[from] != 0) ++from;
  return from;
}

/// Labels the 8-connected set pixels.
Labelling LabelForeground(ImageView mask) {
  Labelling result(mask.GetSize());
  Equivalences& regions = result.regions;
  for (int y = 0; y < mask.Height(); ++y) {
    const auto pixels = mask.Row(y);
    const auto above = result.cells.Row(y);
    const auto row = result.cells.Row(y + 1);
    for (size_t x = 1; x <= pixels.size(); ++x) {
      if (pixels[x - 1] == 0) {
        x = NextSetPixel(pixels, x) + 1;
        if (x > pixels.size()) break;
      }
      if (above[x] != 0) {
        // The pixel above touches all the other neighbours, so they are merged already.
        row[x] = regions.Root(above[x]);
        regions.Grow(row[x], 1);
      } else {
        row[x] = regions.AddPixel(above[x - 1] != 0 ? above[x - 1] : row[x - 1], above[x + 1]);
      }
    }
  }
  return result;
}

constexpr Label kFrameLabel = 1;

/// Labels the 4-connected clear pixels, the frame around the image among them. Areas are not kept up.
Labelling LabelBackground(ImageView mask) {
  Labelling result(mask.GetSize());
  Equivalences& regions = result.regions;
  std::ranges::fill(result.cells.Row(0), regions.AddPixel(0, 0));
  for (int y = 0; y <= mask.Height(); ++y) {
    const auto above = result.cells.Row(y);
    const auto row = result.cells.Row(y + 1);
    const auto pixels = y < mask.Height() ? mask.Row(y) : std::span<const uint8_t>();
    Label left = row[0] = kFrameLabel;
    for (size_t x = 1; x < row.size(); ++x) {
      if (x <= pixels.size() && pixels[x - 1] != 0) {
        // The cells of set pixels stay 0. The run ends at a clear pixel or at the frame.
        x = NextClearPixel(pixels, x) + 1;
        left = 0;
      }
      if (left == 0 || left != above[x]) left = regions.AddPixel(above[x], left);
      row[x] = left;
    }
  }
  return result;
}

void WriteMapped(const Labelling& labelling, const LabelMap& map, MutableImageView out) {
  for (int y = 0; y < out.Height(); ++y) {
    std::ranges::transform(labelling.cells.Row(y + 1).subspan(1, out.Width()), out.Row(y).begin(),
                           [&map](Label label) { return map[label]; });
  }
}

/// `WriteMapped` for a foreground labelling of `out` itself, where the clear pixels stay clear.
void WriteMappedForeground(const Labelling& labelling, const LabelMap& map, MutableImageView out) {
  for (int y = 0; y < out.Height(); ++y) {
    const auto labels = labelling.cells.Row(y + 1).subspan(1);
    const auto pixels = out.Row(y);
    for (size_t x = 0; x < pixels.size(); ++x) {
      if (pixels[x] == 0) {
        x = NextSetPixel(pixels, x + 1);
        if (x == pixels.size()) break;
      }
      pixels[x] = map[labels[x]];
    }
  }
}

EngineVector<Label> RootsByFallingArea(const Equivalences& regions) {
  EngineVector<Label> roots;
  roots.reserve(regions.End());
  for (Label label = 1; label < regions.End(); ++label) {
    if (regions.Root(label) == label) roots.push_back(label);
  }
  std::ranges::sort(roots, {}, [&regions](Label root) { return std::pair(-regions.Area(root), root); });
  return roots;
}

}  // namespace

std::optional<LabelledRegions> LabelConnectedRegions(ImageView image, LevelTest test, ErrorRecord& error) {
  const StageScope stage(kLabellingFile, error);
  if (image.Empty()) return Fail(kLabellingFile, ErrorCode::kInvalidArgument, error);

  LabelledRegions result{.labels = SelectPixels(image, test)};
  const Labelling labelling = LabelForeground(result.labels);
  const Equivalences& regions = labelling.regions;
  result.areas[0] = static_cast<int>(image.GetSize().Area()) - regions.PixelCount();

  LabelMap map;
  map.fill(kLastPlace);
  map[0] = 0;
  for (const Label root : RootsByFallingArea(regions)) {
    if (result.count > kLastPlace) break;
    map[root] = static_cast<uint8_t>(result.count);
    result.areas[result.count++] = regions.Area(root);
  }
  for (Label label = 1; label < regions.End(); ++label) map[label] = map[regions.Root(label)];
  WriteMappedForeground(labelling, map, result.labels);
  return result;
}

std::optional<int> KeepLargestComponent(MutableImageView mask, ErrorRecord& error) {
  const StageScope stage(kLargestComponentFile, error);
  if (mask.Empty()) return Fail(kLargestComponentFile, ErrorCode::kInvalidArgument, error);

  const Labelling labelling = LabelForeground(mask);
  const Equivalences& regions = labelling.regions;
  Label largest = 0;
  for (Label label = 1; label < regions.End(); ++label) {
    if (regions.Area(label) > regions.Area(largest)) largest = label;
  }

  LabelMap map{};
  for (Label label = 1; label < regions.End(); ++label) {
    if (regions.Root(label) == largest) map[label] = kMaskSet;
  }
  map[kOverflowLabel] = kMaskSet;
  WriteMappedForeground(labelling, map, mask);
  return regions.Area(largest);
}

Status FillMaskHoles(MutableImageView mask, ErrorRecord& error) {
  const StageScope stage(kHoleFillingFile, error);
  if (mask.Empty()) return Fail(kHoleFillingFile, ErrorCode::kInvalidArgument, error);

  const Labelling labelling = LabelBackground(mask);
  LabelMap map{};
  for (Label label = 0; label < labelling.regions.End(); ++label) {
    if (labelling.regions.Root(label) != kFrameLabel) map[label] = kMaskSet;
  }
  WriteMapped(labelling, map, mask);
  return kOk;
}

}  // namespace kel
