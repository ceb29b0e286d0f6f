/*
 * Measures a reduced hand mask in one pass over its rows and turns the numbers into a verdict.
 * CheckHandPlacement lets the first failing test decide: an empty mask, then the position unless
 * guidance is off, then the size. Contact with an edge counts only from a required number of
 * pixels, so a hand may touch the border a little and still be accepted.
 */
#include "capture/frame/hand_placement.h"

#include <algorithm>

#include "base/numeric.h"

namespace kel {
namespace {

constexpr SourceFile kFile{78};

// The order is shared by the edge counts, the ratios and kGuidance, and it settles ties between
// edges.
enum Edge : size_t { kLeft, kRight, kTop, kBottom, kEdgeCount };

constexpr bool IsSet(uint8_t pixel) { return pixel != 0; }

double ContactRatio(int count, int length) {
  // With a required length of 0 the count stands in for the ratio, so a single pixel is already a
  // contact.
  return length > 0 ? static_cast<double>(count) / length : count;
}

FrameVerdict JudgePosition(const HandMaskMeasure& hand, Size image, int scale, MaskedPart part,
                           const CaptureParams& params) {
  // The box is in reduced pixels and the limit in frame pixels: at scale 4, a top at row 36
  // reaches the default of 144.
  if (params.checkLowPosition && part == MaskedPart::kPalm && hand.box.y * scale >= params.lowPositionRow) {
    return FrameVerdict::kOffBottom;
  }
  // Side edges run along the height, so a factor of 0.5 on an image 120 high asks for 60 pixels in
  // a column.
  return ClassifyEdgeContacts(Round(image.height * params.sideEdgeFactor),
                              Round(image.width * params.topBottomEdgeFactor), hand.edges);
}

bool IsLargeEnough(const HandMaskMeasure& hand, int scale, Size minimum) {
  // One reduced pixel stands for scale × scale frame pixels. For a minimum of 170 × 170 = 28900 at
  // scale 4, 1806 set pixels (28896) are too few and 1807 are enough.
  return hand.box.width * scale >= minimum.width && hand.box.height * scale >= minimum.height &&
         static_cast<size_t>(hand.area) * scale * scale >= minimum.Area();
}

}  // namespace

HandMaskMeasure MeasureHandMask(ImageView mask) {
  HandMaskMeasure hand;
  int left = mask.Width();
  int top = mask.Height();
  int right = 0;
  int bottom = 0;
  for (int y = 0; y < mask.Height(); ++y) {
    const auto row = mask.Row(y);
    const auto count = static_cast<int>(std::ranges::count_if(row, IsSet));
    if (count == 0) continue;
    hand.area += count;
    left = std::min(left, static_cast<int>(std::ranges::find_if(row, IsSet) - row.begin()));
    // Gives the position after the last set pixel: for 0 0 1 1 0 it is 4, and with a left of 2 the
    // width is 2.
    right = std::max(right, static_cast<int>(row.rend() - std::find_if(row.rbegin(), row.rend(), IsSet)));
    top = std::min(top, y);
    bottom = y + 1;

    if (IsSet(row.front())) ++hand.edges[kLeft];
    if (IsSet(row.back()) && row.size() > 1) ++hand.edges[kRight];
    if (y == 0) {
      hand.edges[kTop] = count;
    } else if (y == mask.Height() - 1) {
      hand.edges[kBottom] = count;
    }
  }
  hand.box = {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
  return hand;
}

FrameVerdict ClassifyEdgeContacts(int sideLength, int topBottomLength, const EdgeCounts& edges) {
  using enum FrameVerdict;
  constexpr std::array<FrameVerdict, kEdgeCount> kGuidance{kOffLeft, kOffRight, kOffTop, kOffBottom};
  const std::array<double, kEdgeCount> ratios{
      ContactRatio(edges[kLeft], sideLength), ContactRatio(edges[kRight], sideLength),
      ContactRatio(edges[kTop], topBottomLength), ContactRatio(edges[kBottom], topBottomLength)};
  const auto touches = [&](auto edge) { return ratios[edge] >= 1.0; };

  // Any three edges include an opposite pair.
  if ((touches(kLeft) && touches(kRight)) || (touches(kTop) && touches(kBottom))) return kOffSeveralEdges;
  // Two adjacent edges can both be touched. The larger ratio then decides: 1.2 on the left and 1.5
  // at the top gives kOffTop.
  const auto widest = std::ranges::max_element(ratios) - ratios.begin();
  return touches(widest) ? kGuidance[widest] : kAccepted;
}

std::optional<HandPlacement> CheckHandPlacement(ImageView mask, int scale, MaskedPart part, bool guidanceOff,
                                                const CaptureParams& params, ErrorRecord& error) {
  if (mask.Empty() || scale < 1) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const HandMaskMeasure hand = MeasureHandMask(mask);
  FrameVerdict verdict = hand.area == 0 ? FrameVerdict::kHandTooSmall : FrameVerdict::kAccepted;
  if (verdict == FrameVerdict::kAccepted && !guidanceOff) {
    verdict = JudgePosition(hand, mask.GetSize(), scale, part, params);
  }
  if (verdict == FrameVerdict::kAccepted && !IsLargeEnough(hand, scale, params.minHandSize)) {
    verdict = FrameVerdict::kHandTooSmall;
  }
  // A rejected hand still returns its verdict and box; an empty result means invalid arguments
  // only.
  return HandPlacement{verdict, hand.box};
}

}  // namespace kel
