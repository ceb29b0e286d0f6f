#include "capture/veins/skeleton_tracing.h"

#include <array>
#include <cstdlib>
#include <span>
#include <utility>

#include "capture/veins/plane_layout.h"

namespace kel {
namespace {

constexpr SourceFile kFile{63};

struct Step {
  int dx;
  int dy;
  int degrees;  // From +x toward +y.
};

constexpr std::array<Step, 4> kDirectSteps = {{{-1, 0, -180}, {1, 0, 0}, {0, -1, -90}, {0, 1, 90}}};
constexpr std::array<Step, 4> kDiagonalSteps = {{{-1, -1, -135}, {1, -1, -45}, {-1, 1, 135}, {1, 1, 45}}};
constexpr int kTurnBack = 180;

int TurnAngle(const Step& a, const Step& b) {
  const int turn = std::abs(a.degrees - b.degrees);
  return turn > kTurnBack ? 2 * kTurnBack - turn : turn;
}

/// Follows lines and remembers, per pixel, how many of its branches no line has used yet.
class LineTracer {
 public:
  explicit LineTracer(ImageView pointClass) : pointClass_(pointClass), freeBranches_(pointClass) {}

  bool HasFreeBranch(int x, int y) const { return freeBranches_(x, y) != 0; }

  // Appends the line from (x, y) to the next branch point, or to where no free branch leads on.
  Status TraceLine(int x, int y, SegmentList& list, ErrorRecord& error) {
    Segment line;
    const Step* step = nullptr;
    while (true) {
      if (!std::in_range<uint8_t>(x) || !std::in_range<uint8_t>(y)) {
        return Fail(kFile, ErrorCode::kNotPossible, error);
      }
      if (!AddSegmentPoint(line, {static_cast<uint8_t>(x), static_cast<uint8_t>(y)}, error)) return kFailed;
      const bool reachedBranchPoint = step != nullptr && pointClass_(x, y) > kLinePoint;
      if (reachedBranchPoint || !HasFreeBranch(x, y)) break;

      --freeBranches_(x, y);
      step = ChooseStep(x, y, step);
      if (step == nullptr) break;
      x += step->dx;
      y += step->dy;
      --freeBranches_(x, y);
    }
    return AddSegment(list, std::move(line), error);
  }

 private:
  // The neighbour with the most free branches. Among equals, one that turns less than the first of its group
  // takes over, and a diagonal one never displaces a direct one.
  const Step* ChooseStep(int x, int y, const Step* previous) const {
    const Step* choice = nullptr;
    int mostBranches = 0;
    for (const std::span<const Step> group : {std::span(kDirectSteps), std::span(kDiagonalSteps)}) {
      int referenceTurn = 0;
      for (const Step& step : group) {
        const int turn = previous != nullptr ? TurnAngle(*previous, step) : 0;
        if (turn == kTurnBack || !freeBranches_.Contains(x + step.dx, y + step.dy)) continue;
        const int branches = freeBranches_(x + step.dx, y + step.dy);
        if (branches > mostBranches) {
          choice = &step;
          mostBranches = branches;
          referenceTurn = turn;
        } else if (branches == mostBranches && turn < referenceTurn) {
          choice = &step;
        }
      }
    }
    return choice;
  }

  ImageView pointClass_;
  Image freeBranches_;
};

Status TraceAllLines(ImageView pointClass, SegmentList& list, ErrorRecord& error) {
  LineTracer tracer(pointClass);
  for (int y = 0; y < pointClass.Height(); ++y) {
    for (int x = 0; x < pointClass.Width(); ++x) {
      while (tracer.HasFreeBranch(x, y) && pointClass(x, y) != kLinePoint) {
        if (!tracer.TraceLine(x, y, list, error)) return kFailed;
      }
    }
  }
  // What is left are the closed loops.
  for (int y = 0; y < pointClass.Height(); ++y) {
    for (int x = 0; x < pointClass.Width(); ++x) {
      if (tracer.HasFreeBranch(x, y) && !tracer.TraceLine(x, y, list, error)) return kFailed;
    }
  }
  return kOk;
}

/// The runs of nonzero pixels on the ring around (x, y), which is not on the border.
uint8_t CountRunsAround(ImageView image, int x, int y) {
  const std::array ring = {image(x - 1, y - 1), image(x, y - 1), image(x + 1, y - 1), image(x + 1, y),
                           image(x + 1, y + 1), image(x, y + 1), image(x - 1, y + 1), image(x - 1, y)};
  int runs = 0;
  for (size_t i = 0; i < ring.size(); ++i) runs += ring[i] == 0 && ring[(i + 1) % ring.size()] != 0;
  return static_cast<uint8_t>(runs);
}

}  // namespace

Image CalcCrossingNumbers(ImageView skeleton) {
  const Image padded = PadImage(skeleton);
  Image pointClass(skeleton.GetSize());
  for (int y = 0; y < skeleton.Height(); ++y) {
    for (int x = 0; x < skeleton.Width(); ++x) {
      if (skeleton(x, y) != 0) pointClass(x, y) = CountRunsAround(padded, x + 1, y + 1);
    }
  }
  return pointClass;
}

std::optional<Skeleton> TraceSkeletonSegments(ImageView thinned, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (thinned.Width() <= 2 || thinned.Height() <= 2) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const ListSize size{static_cast<uint16_t>(thinned.Width()), static_cast<uint16_t>(thinned.Height())};
  Skeleton skeleton{{.attr = SegmentForm::kDense, .size = size}, CalcCrossingNumbers(thinned)};
  if (!TraceAllLines(skeleton.pointClass, skeleton.segments, error)) return kFailed;
  return skeleton;
}

}  // namespace kel
