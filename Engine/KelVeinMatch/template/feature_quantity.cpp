#include "template/feature_quantity.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kFile{168};

/// The limits of the tests that every mode runs. The zeros that an unknown format gets make it fail them.
struct CountLimits {
  size_t segmentsAbove = 0;
  size_t segmentsBelow = 0;
  size_t shortSegmentPoints = 0;
  size_t shortSegments = 0;
  int32_t repeats = 0;
};

constexpr CountLimits kKnownFormatLimits{
    .segmentsAbove = 35, .segmentsBelow = 125, .shortSegmentPoints = 10, .shortSegments = 90, .repeats = 4};

constexpr Size kReducedSize{160, 120};
constexpr double kAspectAbove = 0.75;
constexpr double kAspectBelow = 1.4;
constexpr int kUncoveredPixels = 50;
constexpr int kBorderWidth = 7;
constexpr int kBorderPixels = 20;
constexpr std::array kReferenceMargins{5.0, 5.0, 3.0};

uint32_t RateCounts(std::span<const SegmentList> veins, int32_t repeatCount, const CountLimits& limits) {
  size_t segments = 0;
  size_t shortSegments = 0;
  for (const SegmentList& lines : veins) {
    segments += lines.segment.size();
    shortSegments += std::ranges::count_if(lines.segment, [&](const Segment& segment) {
      return segment.point.size() <= limits.shortSegmentPoints;
    });
  }
  uint32_t flags = 0;
  if (segments <= limits.segmentsAbove || segments >= limits.segmentsBelow) flags |= kQuantitySegmentCount;
  if (repeatCount >= limits.repeats) flags |= kQuantityRepeats;
  if (shortSegments >= limits.shortSegments) flags |= kQuantityShortSegments;
  return flags;
}

bool HasOddAspect(ListSize size) {
  if (size.width == 0) return false;
  const double aspect = static_cast<double>(size.height) / size.width;
  return aspect <= kAspectAbove || aspect >= kAspectBelow;
}

uint32_t RateHandShape(ListSize lineImage, const QuantityCapture& capture) {
  int uncovered = 0;
  int onBorder = 0;
  for (int y = 0; y < kReducedSize.height; ++y) {
    for (int x = 0; x < kReducedSize.width; ++x) {
      if (capture.handMask(x, y) == 0) continue;
      if (capture.reducedImage(x, y) == 0) ++uncovered;
      if (x < kBorderWidth || x >= kReducedSize.width - kBorderWidth) ++onBorder;
    }
  }
  uint32_t flags = 0;
  if (HasOddAspect(lineImage)) flags |= kQuantityAspect;
  if (uncovered >= kUncoveredPixels) flags |= kQuantityUncoveredMask;
  if (onBorder >= kBorderPixels) flags |= kQuantitySideBorder;
  if (capture.blobRatio > 0) flags |= kQuantityBlob;
  return flags;
}

uint32_t RateReference(const QuantityReference& reference) {
  for (size_t i = 0; i < kReferenceMargins.size(); ++i) {
    if (kReferenceMargins[i] >= reference.values[i] - std::abs(reference.tolerances[i])) {
      return kQuantityReference;
    }
  }
  return 0;
}

}  // namespace

std::optional<QuantityRating> CheckFeatureQuantity(const QuantityReference& reference, QuantityMode mode,
                                                   ByteView stream, const QuantityCapture& capture,
                                                   ErrorRecord& error) {
  const bool checksShape = mode == QuantityMode::kHM || mode == QuantityMode::kH2Flagged;
  const bool checksReference = mode == QuantityMode::kHL || mode == QuantityMode::kH2;
  const bool hasImages =
      capture.reducedImage.GetSize() == kReducedSize && capture.handMask.GetSize() == kReducedSize;
  if (stream.empty() || (checksShape && !hasImages)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const auto features = DecodeFeatureSet(stream, error);
  if (!features || features->veins.empty()) return Fail(kFile, ErrorCode::kStepFailed, error);

  const CountLimits limits = checksShape || checksReference ? kKnownFormatLimits : CountLimits{};
  uint32_t flags = RateCounts(features->veins, reference.repeatCount, limits);
  if (checksShape) flags |= RateHandShape(features->veins.back().size, capture);
  if (checksReference) flags |= RateReference(reference);
  return QuantityRating{flags, static_cast<uint32_t>(std::popcount(flags))};
}

}  // namespace kel
