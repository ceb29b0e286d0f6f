#include "matching/match_record.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/numeric.h"
#include "matching/block_window.h"
#include "matching/direction_code.h"
#include "matching/reduction.h"
#include "template/feature_set.h"
#include "template/mask_page.h"
#include "template/outline_image.h"

namespace kel {
namespace {

constexpr SourceFile kFile{76};

/// The value byte of the outline chains that are marked in the raster, and their mark.
constexpr uint8_t kMarkedChain = 1;
constexpr uint8_t kOutlineMark = 127;

/// No real template has more vein points, or lines, than there are pixels for them. The limit also bounds the
/// steps whose work is quadratic.
constexpr size_t kMaxVeinPoints = Square(size_t{kPointRange});

/// Any nonzero distance tells the nearest-seed transform that a cell is no seed.
constexpr SeedCell kNoSeed = {.index = 0, .distance = 1};

/// The step of the moment grid as a multiple of the line spacing.
constexpr double kMomentStep = 0.75;
constexpr double kMixedFamilyMomentStep = 1.5;

void MarkOutlinePoints(const SegmentList& outline, const MatchParams& params, Image& raster,
                       MatchRecord& record) {
  double total = 0;
  double marked = 0;
  for (const Segment& chain : outline.segment) {
    if (chain.val <= kMarkedChain) total += static_cast<double>(chain.point.size());
    if (chain.val != kMarkedChain) continue;
    marked += static_cast<double>(chain.point.size());
    for (const Point p : chain.point) {
      if (raster.Contains(p.x, p.y)) raster(p.x, p.y) = kOutlineMark;
    }
  }
  record.fewOutlinePointsA = total * params.outlineFractionA > marked;
  record.fewOutlinePointsB = total * params.outlineFractionB > marked;
}

std::optional<Box> FindRegion(const Image& raster) {
  const int width = std::min(raster.Width(), kPointRange);
  BlockRect box = {.x0 = width, .y0 = raster.Height()};
  for (int y = 0; y < std::min(raster.Height(), kPointRange); ++y) {
    const auto row = raster.Row(y);
    int left = 0;
    int right = width;
    while (left < right && row[left] == 0) ++left;
    while (left < right && row[right - 1] == 0) --right;
    if (left < right) box = {std::min(box.x0, left), std::min(box.y0, y), std::max(box.x1, right), y + 1};
  }
  if (box.x1 == 0) return std::nullopt;
  return Box{box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
}

Status BuildRegion(const SegmentList& outline, const MatchParams& params, MatchRecord& record,
                   ErrorRecord& error) {
  auto filled = FillStoredOutline(outline, error);
  if (!filled) return Fail(kFile, ErrorCode::kStepFailed, error);
  MarkOutlinePoints(outline, params, *filled, record);
  auto reduced = ReduceRaster(std::move(*filled), params.coordScale, error);
  if (!reduced) return Fail(kFile, ErrorCode::kStepFailed, error);
  record.raster = std::move(*reduced);
  const auto region = FindRegion(record.raster);
  if (!region) return Fail(kFile, ErrorCode::kNotPossible, error);
  record.region = *region;
  return kOk;
}

void WeighLines(size_t totalPoints, MatchRecord& record) {
  size_t longest = 0;
  size_t secondLongest = 0;
  record.lineWeights.reserve(record.veinLines.segment.size());
  for (const Segment& line : record.veinLines.segment) {
    const size_t length = line.point.size();
    record.lineWeights.push_back(static_cast<uint8_t>(length * UINT8_MAX / totalPoints));
    secondLongest = std::max(secondLongest, std::min(longest, length));
    longest = std::max(longest, length);
  }
  record.longLineShare = static_cast<double>(longest + secondLongest) / static_cast<double>(totalPoints);
}

/// Lists each pixel of the lines that lies in the region once, and makes it a seed of the map.
void ListPoints(MatchRecord& record) {
  const auto& lines = record.veinLines.segment;
  for (size_t line = 0; line < lines.size(); ++line) {
    for (size_t i = 0; i < lines[line].point.size() && record.points.size() < kMaxMatchPoints; ++i) {
      const auto [x, y] = lines[line].point[i];
      if (!record.size.Contains(x, y) || record.raster(x, y) == 0 || record.pointMap(x, y) != kNoSeed) {
        continue;
      }
      record.pointMap(x, y) = {.index = static_cast<uint16_t>(record.points.size()), .distance = 0};
      record.points.push_back({x, y, DirectionCodeAt(lines[line].point, i), CellOf(record.region, x, y),
                               static_cast<uint16_t>(line)});
    }
  }
}

Status BuildPointMap(ImageView mask, MatchRecord& record, ErrorRecord& error) {
  const size_t totalPoints = CountPoints(record.veinLines);
  if (totalPoints == 0 || totalPoints > kMaxVeinPoints || record.veinLines.segment.size() > kMaxVeinPoints) {
    return Fail(kFile, ErrorCode::kNotPossible, error);
  }
  WeighLines(totalPoints, record);
  record.points.reserve(totalPoints);
  record.pointMap = NearestPointMap(record.size, kNoSeed);
  ListPoints(record);
  if (!CalcNearestSeedTransform(record.pointMap, error)) return Fail(kFile, ErrorCode::kStepFailed, error);
  for (size_t i = 0; i < mask.Pixels().size(); ++i) {
    if (mask.Pixels()[i] != 0) record.pointMap.Pixels()[i].distance = kExcludedDistance;
  }
  return kOk;
}

void FindDensestWindow(MatchRecord& record) {
  BlockTally counts{};
  for (const MatchPoint& point : record.points) ++counts[point.cell.Index()].count;
  for (uint8_t row = 0; row <= kGridSide - kDistanceWindowSpan; ++row) {
    for (uint8_t column = 0; column <= kGridSide - kDistanceWindowSpan; ++column) {
      const auto count = static_cast<int>(SumBlockWindow(counts, {column, row}, kDistanceWindowSpan).count);
      if (count <= record.densestWindowCount) continue;
      record.densestWindow = {column, row};
      record.densestWindowCount = count;
    }
  }
}

/// The whole mean of the map distances below `limit` in the densest window.
int MeanDistanceInDensestWindow(const MatchRecord& record, int limit) {
  const BlockRect window = CalcBlockRect(record.region, record.densestWindow, kDistanceWindowSpan, 1);
  Tally near;
  for (int y = window.y0; y < window.y1; ++y) {
    const auto inside = record.raster.Row(y);
    const auto cells = record.pointMap.Row(y);
    for (int x = window.x0; x < window.x1; ++x) {
      if (inside[x] != 0 && cells[x].distance < limit) near += {1, cells[x].distance};
    }
  }
  return near.count == 0 ? 0 : static_cast<int>(near.sum / near.count);
}

/// Between parallel lines the mean distance is a quarter of their spacing.
int EstimateSpacing(const MatchRecord& record, const MatchParams& params) {
  const int extent = std::max(record.region.width, record.region.height);
  const double upper = params.spacingFractionHigh * kSeedDistanceScale * extent;
  const double lower = params.spacingFractionLow * kSeedDistanceScale * extent;
  int spacing = 4 * MeanDistanceInDensestWindow(record, Round(upper / 2));
  if (spacing > upper) {
    spacing = Truncate(upper);
  } else if (spacing <= lower / 2) {
    spacing *= 2;
  } else if (spacing <= lower) {
    spacing = Truncate(lower);
  }
  return spacing > 0 ? std::min(spacing, kMaxSpacing) : kSeedDistanceScale;
}

Status AddMomentGrid(MatchSide side, const MatchParams& params, MatchRecord& record, ErrorRecord& error) {
  const bool input = side == MatchSide::kInput;
  const double stepFactor = input && HasMixedFamilies(params) ? kMixedFamilyMomentStep : kMomentStep;
  auto grid = BuildMomentGrid(record.veinLines,
                              {.step = stepFactor * record.NormalisedSpacing(),
                               .halfCount = input ? params.momentStepsSide1 : params.momentStepsSide0},
                              error);
  if (!grid) return Fail(kFile, ErrorCode::kStepFailed, error);
  record.momentGrid = std::move(*grid);
  return kOk;
}

/// The excluded area of entry `index`, empty when it has none. The last mask serves all remaining entries.
std::optional<Image> RenderMaskOf(const FeatureSet& features, size_t index, ErrorRecord& error) {
  if (features.masks.empty()) return Image();
  const MaskPage& page = features.masks[std::min(index, features.masks.size() - 1)];
  const auto size = GetMaskPageSize(page);
  if (!size) return Image();
  if (*size != Size(features.veins[index].size)) return Fail(kFile, ErrorCode::kNotPossible, error);
  auto mask = RenderMaskPage(page, error);
  if (mask.Failed()) return Fail(kFile, ErrorCode::kStepFailed, error);
  return mask ? std::move(*mask) : Image();
}

}  // namespace

std::optional<MatchRecord> PrepareMatchRecord(MatchSide side, SegmentList veinLines,
                                              const SegmentList& outline, ImageView mask,
                                              const MatchParams& params, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (params.coordScale < 1) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const Size size = veinLines.size;
  if (!IsPlausibleImageSize(size) || Size(outline.size) != size ||
      (!mask.Empty() && mask.GetSize() != size)) {
    return Fail(kFile, ErrorCode::kNotPossible, error);
  }
  MatchRecord record = {.storedSize = veinLines.size};
  record.veinLines = ReduceLines(std::move(veinLines), params.coordScale);
  record.size = record.veinLines.size;

  if (!BuildRegion(outline, params, record, error)) return kFailed;
  const auto excluded = ReduceRaster(Image(mask), params.coordScale, error);
  if (!excluded) return Fail(kFile, ErrorCode::kStepFailed, error);
  if (!BuildPointMap(*excluded, record, error)) return kFailed;
  FindDensestWindow(record);
  record.spacing = EstimateSpacing(record, params);
  if (params.momentSetting == kBuildMomentGrid && !AddMomentGrid(side, params, record, error)) return kFailed;
  record.segments = ApproximateLineSegments(record.veinLines);
  record.spread = CalcSegmentSpread(record.segments);
  return record;
}

std::optional<MatchRecords> BuildMatchData(PageList pages, MatchSide side, const MatchParams& params,
                                           ErrorRecord& error) {
  const StageScope stage(kFile, error);
  FeatureSet features = ExtractFeatureSet(std::move(pages));
  if (features.veins.empty() || features.outlines.empty()) return Fail(kFile, ErrorCode::kStepFailed, error);
  MatchRecords records;
  records.reserve(features.veins.size());
  for (size_t i = 0; i < features.veins.size(); ++i) {
    const auto mask = RenderMaskOf(features, i, error);
    if (!mask) return kFailed;
    const SegmentList& outline = features.outlines[std::min(i, features.outlines.size() - 1)];
    auto record = PrepareMatchRecord(side, std::move(features.veins[i]), outline, *mask, params, error);
    if (!record) return kFailed;
    records.push_back(std::move(*record));
  }
  return records;
}

void FreeMatchDataTemp(std::span<MatchRecord> records) {
  for (MatchRecord& record : records) record.raster = Image();
}

}  // namespace kel
