#include "imaging/contours.h"

#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

namespace kel {
namespace {

constexpr SourceFile kFile{3};
constexpr int kMinSide = 3;
constexpr int kMaxCoordinate = std::numeric_limits<uint8_t>::max();
constexpr int kDirections = 8;

/// How often an outline may pass through one pixel: a crossing of thin lines takes four.
constexpr int kMaxPassages = 4;

struct Step {
  int dx;
  int dy;
};

/// The neighbours, clockwise on the screen from the right one.
constexpr std::array<Step, kDirections> kClockwise{
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

/// The visit plane holds this for a border pixel, plus the number of times the tracer has stepped on it.
constexpr uint8_t kUnvisited = 1;

Image MarkBorderPixels(ImageView mask) {
  Image visits(mask.GetSize());
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      if (mask(x, y) == 0) continue;
      const bool onEdge = x == 0 || y == 0 || x == mask.Width() - 1 || y == mask.Height() - 1;
      if (onEdge || mask(x - 1, y) == 0 || mask(x + 1, y) == 0 || mask(x, y - 1) == 0 ||
          mask(x, y + 1) == 0) {
        visits(x, y) = kUnvisited;
      }
    }
  }
  return visits;
}

/// The first direction, clockwise from `first`, that leads to a border pixel with a passage to spare.
std::optional<int> FindNextStep(ImageView visits, int x, int y, int first) {
  for (int turn = 0; turn < kDirections; ++turn) {
    const int direction = (first + turn) % kDirections;
    const int nextX = x + kClockwise[direction].dx;
    const int nextY = y + kClockwise[direction].dy;
    if (!visits.Contains(nextX, nextY)) continue;
    if (visits(nextX, nextY) >= kUnvisited && visits(nextX, nextY) < kUnvisited + kMaxPassages) {
      return direction;
    }
  }
  return std::nullopt;
}

enum class TraceEnd { kClosed, kDeadEnd };

std::optional<TraceEnd> TraceOutline(int startX, int startY, MutableImageView visits, Segment& outline,
                                     ErrorRecord& error) {
  int x = startX;
  int y = startY;
  int firstLook = 0;
  do {
    if (x > kMaxCoordinate || y > kMaxCoordinate) return Fail(kFile, ErrorCode::kNotPossible, error);
    if (!AddSegmentPoint(outline, {static_cast<uint8_t>(x), static_cast<uint8_t>(y)}, error)) return kFailed;
    ++visits(x, y);

    const auto direction = FindNextStep(visits, x, y, firstLook);
    if (!direction) return outline.point.size() == 1 ? TraceEnd::kClosed : TraceEnd::kDeadEnd;
    x += kClockwise[*direction].dx;
    y += kClockwise[*direction].dy;
    firstLook = *direction + kDirections / 2 + 1;  // Just past the way back.
  } while (x != startX || y != startY);
  return TraceEnd::kClosed;
}

/// Chain directions run anticlockwise from 1 (east) to 8 (south-east).
constexpr int kEast = 1;
constexpr int kWest = 5;
constexpr int kSouthEast = 8;

/// Whatever is not a neighbour counts as south-east.
int ChainDirection(Point from, Point to) {
  constexpr std::array<std::array<int, 3>, 3> kByOffset{
      {{4, 3, 2}, {kWest, kSouthEast, kEast}, {6, 7, kSouthEast}}};
  const int dx = to.x - from.x;
  const int dy = to.y - from.y;
  return std::abs(dx) > 1 || std::abs(dy) > 1 ? kSouthEast : kByOffset[dy + 1][dx + 1];
}

/// While filling, a pixel holds the number of its passages and what they do to a row that is scanned from the
/// left. Passages that disagree cancel out.
constexpr uint8_t kRowEnters = 1;
constexpr uint8_t kRowLeaves = 2;
constexpr uint8_t kOnePassage = 4;

uint8_t ClassifyPassage(int toPredecessor, int toSuccessor) {
  const auto stepsTo = [toPredecessor](int direction) {
    return (direction - toPredecessor + kDirections) % kDirections;
  };
  const int out = stepsTo(toSuccessor);
  if (stepsTo(kEast) <= out && out < stepsTo(kWest)) return kRowEnters;
  if (stepsTo(kWest) <= out && out < stepsTo(kEast)) return kRowLeaves;
  return 0;
}

void RecordPassages(const SegmentList& outlines, MutableImageView passages) {
  EngineVector<Point> chain;
  chain.reserve(CountPoints(outlines));
  for (const Segment& outline : outlines.segment) {
    chain.insert(chain.end(), outline.point.begin(), outline.point.end());
  }
  for (size_t i = 0; i < chain.size(); ++i) {
    const Point point = chain[i];
    if (!passages.Contains(point.x, point.y)) continue;
    uint8_t& pixel = passages(point.x, point.y);
    if (pixel / kOnePassage == kMaxPassages) continue;
    const Point predecessor = i > 0 ? chain[i - 1] : chain.back();
    const Point successor = i + 1 < chain.size() ? chain[i + 1] : chain.front();
    pixel += kOnePassage;
    pixel |= ClassifyPassage(ChainDirection(point, predecessor), ChainDirection(point, successor));
  }
}

void FillRow(std::span<uint8_t> row) {
  uint8_t fill = 0;
  for (uint8_t& pixel : row) {
    if (pixel == 0) {
      pixel = fill;
      continue;
    }
    if (pixel % kOnePassage == kRowEnters) fill = kMaskSet;
    if (pixel % kOnePassage == kRowLeaves) fill = 0;
    pixel = kMaskSet;
  }
}

}  // namespace

std::optional<SegmentList> TraceContours(ImageView mask, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (mask.Width() < kMinSide || mask.Height() < kMinSide) {
    return Fail(kFile, ErrorCode::kInvalidArgument, error);
  }

  SegmentList outlines{.attr = SegmentForm::kDense,
                       .size = {static_cast<uint16_t>(mask.Width()), static_cast<uint16_t>(mask.Height())}};
  Image visits = MarkBorderPixels(mask);
  for (int y = 0; y < mask.Height(); ++y) {
    for (int x = 0; x < mask.Width(); ++x) {
      if (visits(x, y) != kUnvisited) continue;
      Segment outline;
      const auto end = TraceOutline(x, y, visits, outline, error);
      if (!end) return kFailed;
      for (const Point point : outline.point) visits(point.x, point.y) = 0;
      if (*end == TraceEnd::kClosed && !AddSegment(outlines, std::move(outline), error)) return kFailed;
    }
  }
  return outlines;
}

std::optional<Image> FillContours(const SegmentList& outlines, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const Size size = outlines.size;
  if (size.width < kMinSide || size.height < kMinSide) return Fail(kFile, ErrorCode::kInvalidArgument, error);

  Image mask(size);
  RecordPassages(outlines, mask);
  for (int y = 0; y < size.height; ++y) FillRow(mask.Row(y));
  return mask;
}

}  // namespace kel
