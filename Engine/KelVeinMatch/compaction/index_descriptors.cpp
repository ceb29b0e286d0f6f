/*
 * Reduces the first vein list of a template to a small grid of bytes. Both forms of
 * CreateIndexDescriptors decode the stream and count points per cell; the one that takes a match
 * first carries the lines into the second image, and adds a grid of weights for a rectangle there.
 */
#include "compaction/index_descriptors.h"

#include <algorithm>
#include <utility>

#include "compaction/line_raster.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kFile{39};

// Mapped points up to this many pixels apart along either axis are joined into one line; a wider
// gap starts a new one.
constexpr int kLinkTolerance = 4;

constexpr uint8_t kUniformWeight = 1;
constexpr int kUncoveredWeight = 8;
constexpr int kCoveredBonus = 16;

/// The pixels that block `index` of an axis of `length` has in common with `from` to `to`.
int64_t Overlap(int index, int length, int from, int to) {
  // Multiplying before dividing spreads the remainder over the blocks. With eight blocks on a
  // length of 100, block 1 runs from 12 up to but not including 25, and shares 5 pixels with 20 to
  // 40.
  const int first = std::max(index * length / kGridSide, from);
  const int end = std::min((index + 1) * length / kGridSide, to);
  return std::max<int64_t>(0, int64_t{end} - first);
}

Outcome<SegmentList> DecodeFirstVeinList(ByteView stream, ErrorRecord& error) {
  auto features = DecodeFeatureSet(stream, error);
  if (!features) return features.Reason();
  if (features->veins.empty() || features->outlines.empty()) return kNothing;
  return std::move(features->veins.front());
}

}  // namespace

IndexDescriptor MakeDensityDescriptor(const SegmentList& lines) {
  const Size size = lines.size;
  std::array<size_t, kGridCells> counts{};
  for (const Segment& line : lines.segment) {
    for (const Point point : line.point) {
      // A point outside the image has no cell, and its index could fall outside `counts`.
      if (size.Contains(point.x, point.y)) ++counts[FieldIndex(size, point.x, point.y)];
    }
  }
  // At least 1, so that a list without points gives all zeros instead of a division by zero.
  const size_t fullest = std::max<size_t>(std::ranges::max(counts), 1);
  IndexDescriptor density{};
  std::ranges::transform(counts, density.begin(),
                         [&](size_t count) { return static_cast<uint8_t>(count * UINT8_MAX / fullest); });
  return density;
}

std::optional<IndexDescriptor> MakeCoverageDescriptor(Size image, const std::optional<BlockRect>& rectangle,
                                                      ErrorRecord& error) {
  // A shorter side would make `blockArea` zero, which is the divisor below.
  if (image.width < kGridSide || image.height < kGridSide) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }
  IndexDescriptor coverage{};
  coverage.fill(kUniformWeight);
  if (!rectangle) return coverage;

  // Rounded down, so a block can be larger than this. At 100 × 100 the area is 12 × 12 = 144, and
  // a fully covered block of 13 × 13 gets 8 + 16 × 169 / 144 = 26. A block side stays within twice
  // the rounded one, so the weight is at most 8 + 16 × 4 = 72 and fits a byte.
  const int blockArea = (image.width / kGridSide) * (image.height / kGridSide);
  for (int column = 0; column < kGridSide; ++column) {
    for (int row = 0; row < kGridSide; ++row) {
      const int64_t covered = Overlap(column, image.width, rectangle->x0, rectangle->x1) *
                              Overlap(row, image.height, rectangle->y0, rectangle->y1);
      coverage[column * kGridSide + row] =
          static_cast<uint8_t>(kUncoveredWeight + kCoveredBonus * covered / blockArea);
    }
  }
  return coverage;
}

std::optional<SegmentList> MapFirstVeinList(const MatchResult& match, const SegmentList& lines, int tolerance,
                                            ErrorRecord& error) {
  const auto mapping = MapFirstOntoSecond(match, match.firstSize, match.secondSize);
  if (!mapping) return Fail(kFile, ErrorCode::kStepFailed, error);
  SegmentList header = CopySegmentListHeader(lines);
  // The mapped points lie in the second image, and MakeDensityDescriptor takes its grid from this
  // size.
  header.size = match.secondSize;
  return RasterizeSegmentList(lines, std::move(header), *mapping, tolerance, error);
}

Outcome<IndexDescriptor> CreateIndexDescriptors(ByteView stream, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto lines = DecodeFirstVeinList(stream, error);
  if (!lines) return lines.Reason();
  return MakeDensityDescriptor(*lines);
}

Outcome<MatchedDescriptors> CreateIndexDescriptors(ByteView stream, const MatchResult& match,
                                                   const std::optional<BlockRect>& rectangle,
                                                   ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto lines = DecodeFirstVeinList(stream, error);
  if (!lines) return lines.Reason();
  const auto mapped = MapFirstVeinList(match, *lines, kLinkTolerance, error);
  if (!mapped) return kFailed;
  const auto coverage = MakeCoverageDescriptor(match.secondSize, rectangle, error);
  if (!coverage) return kNothing;
  return MatchedDescriptors{MakeDensityDescriptor(*mapped), *coverage};
}

}  // namespace kel
