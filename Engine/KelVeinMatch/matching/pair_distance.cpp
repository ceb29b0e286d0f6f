#include "matching/pair_distance.h"

namespace kel {
namespace {

/// `map(n, point)` gives the position in `mapRecord` of the n-th point tried.
template <typename Map>
PairDistance Measure(const MatchRecord& pointRecord, const MatchRecord& mapRecord, int stride, Map map) {
  BlockTally tally{};
  for (size_t i = 0, n = 0; i < pointRecord.points.size(); i += stride, ++n) {
    const MatchPoint& point = pointRecord.points[i];
    if (const SeedCell* near = mapRecord.FindNear(map(n, point))) {
      tally[point.cell.Index()] += {1, near->distance};
    }
  }
  const BlockWindow window = SelectBlockWindow(tally, DistanceWindowSearch(pointRecord, stride));
  return {WindowDistance(window.tally, stride, pointRecord, mapRecord), window.position};
}

std::optional<PairDistance> MeasurePixelTransform(const MatchRecord& mapRecord,
                                                  const MatchRecord& pointRecord,
                                                  const AffineTransform& pixel, int stride) {
  const auto fixed = MakeFixedAffine(pixel);
  if (!fixed) return std::nullopt;
  return CalcFixedPairDistance(mapRecord, pointRecord, *fixed, stride);
}

EngineVector<Point> SamplePoints(const MatchRecord& record, int stride) {
  EngineVector<Point> points;
  points.reserve(record.points.size() / stride + 1);
  for (size_t i = 0; i < record.points.size(); i += stride) {
    points.push_back({record.points[i].x, record.points[i].y});
  }
  return points;
}

}  // namespace

WindowSearch DistanceWindowSearch(const MatchRecord& record, int stride) {
  return {kDistanceWindowSpan, record.densestWindow, static_cast<int>(record.points.size()), stride};
}

std::optional<PairDistance> CalcPairDistance(const MatchRecord& first, const MatchRecord& second,
                                             const AffineTransform& transform) {
  const auto inverse = InvertAffine(AffineToPixel(second.size, first.size, transform));
  if (!inverse) return std::nullopt;
  return MeasurePixelTransform(second, first, *inverse, 1);
}

std::optional<PairDistance> CalcPairDistanceSampled(const MatchRecord& first, const MatchRecord& second,
                                                    const AffineTransform& transform, int stride) {
  return MeasurePixelTransform(first, second, AffineToPixel(second.size, first.size, transform), stride);
}

PairDistance CalcFixedPairDistance(const MatchRecord& first, const MatchRecord& second,
                                   const FixedAffine& transform, int stride) {
  return Measure(second, first, stride, [transform](size_t, const MatchPoint& point) {
    return ApplyFixedAffine(point.Position(), transform);
  });
}

WarpedPairMeter::WarpedPairMeter(const MatchRecord& pointRecord, const MatchRecord& mapRecord, int stride)
    : pointRecord_(pointRecord),
      mapRecord_(mapRecord),
      stride_(stride),
      warper_(SamplePoints(pointRecord, stride)) {}

PairDistance WarpedPairMeter::CalcWarpedPairDistance(const RadialWarp& warp) {
  const EngineVector<Point> warped = warper_.Apply(warp);
  return Measure(pointRecord_, mapRecord_, stride_, [&](size_t n, const MatchPoint&) {
    return PixelPosition{warped[n].x, warped[n].y};
  });
}

}  // namespace kel
