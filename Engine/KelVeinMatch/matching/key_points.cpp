#include "matching/key_points.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "matching/direction_code.h"

namespace kel {
namespace {

constexpr size_t kKeyPointStep = 3;

constexpr std::array<int, kDescriptorRings> kSquaredRadii = {7,   11,  16,  25,  39,  60,   93,
                                                             143, 219, 335, 514, 787, 1206, 1849};

/// The descriptor ring of every squared distance that counts.
constexpr auto kRingOf = [] {
  std::array<uint8_t, kSquaredRadii.back() + 1> rings{};
  for (int squared = 0, m = 0; squared <= kSquaredRadii.back(); ++squared) {
    if (squared > kSquaredRadii[m]) ++m;
    rings[squared] = static_cast<uint8_t>(kDescriptorRings - 1 - m);
  }
  return rings;
}();

/// 1024 (cos, sin) of k fourteenths of a turn, truncated.
constexpr std::array<PixelPosition, kDescriptorBins> kDirections = {{
    {1024, 0},
    {922, 444},
    {638, 800},
    {227, 998},
    {-227, 998},
    {-638, 800},
    {-922, 444},
    {-1024, 0},
    {-922, -444},
    {-638, -800},
    {-227, -998},
    {227, -998},
    {638, -800},
    {922, -444},
}};
constexpr int kHalfTurnBins = kDescriptorBins / 2;

int DirectionBin(int dx, int dy) {
  // Within a half plane the side on which (dx, dy) lies of the bin boundaries changes once, so counting the
  // boundaries on one side finds the bin.
  const int first = dx > 0 ? kHalfTurnBins : 0;
  int bin = first;
  for (int k = first + 1; k < first + kHalfTurnBins; ++k) {
    bin += kDirections[k].x * dx - kDirections[k].y * dy < 0 ? 1 : 0;
  }
  return bin;
}

using RawDescriptor = std::array<uint8_t, std::tuple_size_v<ShapeDescriptor>>;

EngineVector<RawDescriptor> CountNeighbours(const KeyPointSet& keyPoints) {
  EngineVector<Point> positions(keyPoints.size());
  std::ranges::transform(keyPoints, positions.begin(), &KeyPoint::position);
  EngineVector<RawDescriptor> counts(keyPoints.size());
  for (size_t i = 0; i < positions.size(); ++i) {
    ++counts[i][kRingOf[0] * kDescriptorBins];
    for (size_t j = i + 1; j < positions.size(); ++j) {
      const int dx = positions[i].x - positions[j].x;
      const int dy = positions[i].y - positions[j].y;
      const int squared = dx * dx + dy * dy;
      if (squared > kSquaredRadii.back()) continue;
      const int ring = kRingOf[squared] * kDescriptorBins;
      const int bin = DirectionBin(dx, dy);
      ++counts[i][ring + bin];
      ++counts[j][ring + (bin + kHalfTurnBins) % kDescriptorBins];
    }
  }
  return counts;
}

constexpr size_t kEntriesPerBlock = 2 * kDescriptorBins;

/// With entries of at most 2¹², single precision gives each whole quotient exactly, and it vectorises.
int SumChiSquared(const uint16_t* a, const uint16_t* b) {
  int sum = 0;
  for (size_t i = 0; i < kEntriesPerBlock; ++i) {
    const int total = a[i] + b[i];
    const auto difference = static_cast<float>(a[i] - b[i]);
    sum +=
        static_cast<int>(difference * difference / static_cast<float>(total + static_cast<int>(total == 0)));
  }
  return sum;
}

}  // namespace

KeyPointSet BuildKeyPoints(const MatchRecord& record, int selectionStep) {
  const auto& lines = record.veinLines.segment;
  KeyPointSet keyPoints;
  keyPoints.reserve(CountPoints(record.veinLines) / kKeyPointStep + lines.size());
  for (size_t line = 0; line < lines.size(); ++line) {
    for (size_t i = 0; i < lines[line].point.size(); i += kKeyPointStep) {
      const Point p = lines[line].point[i];
      if (!record.size.Contains(p.x, p.y)) continue;
      const size_t nearest = record.pointMap(p.x, p.y).index;
      keyPoints.push_back(
          {.position = p,
           .direction = record.points.empty() ? kUndefinedDirection : record.points[nearest].direction,
           .cell = CellOf(record.region, p.x, p.y),
           .line = static_cast<uint16_t>(line),
           .selected = keyPoints.size() % selectionStep == 0});
    }
    if (!keyPoints.empty()) keyPoints.back().selected = true;
  }
  return keyPoints;
}

void BuildShapeDescriptors(KeyPointSet& keyPoints) {
  const auto counts = CountNeighbours(keyPoints);
  for (size_t i = 0; i < keyPoints.size(); ++i) {
    if (!keyPoints[i].selected) continue;
    const int total = std::accumulate(counts[i].begin(), counts[i].end(), 0);
    if (total == 0) continue;
    keyPoints[i].described = true;
    // The quotients are too small for a double's rounding to reach the next whole number.
    std::ranges::transform(counts[i], keyPoints[i].descriptor.begin(), [total](int count) {
      return static_cast<uint16_t>(static_cast<double>(count * kDescriptorScale) / total);
    });
  }
}

int CalcDescriptorDistance(const KeyPoint& a, const KeyPoint& b, int limit) {
  if (!a.described || !b.described || std::abs(a.cell.column - b.cell.column) > 1 ||
      std::abs(a.cell.row - b.cell.row) > 1) {
    return kDescriptorScale;
  }
  // The outer rings come first and hold most of the points, so a poor pair is soon past the limit.
  int sum = 0;
  for (size_t i = 0; i < a.descriptor.size() && sum / 2 <= limit; i += kEntriesPerBlock) {
    sum += SumChiSquared(&a.descriptor[i], &b.descriptor[i]);
  }
  return sum / 2;
}

}  // namespace kel
