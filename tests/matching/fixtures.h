// Match records of synthetic palms, and the three drivers behind one call.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "matching/all_pairs.h"
#include "support/synthetic_palm.h"

namespace kel::test {

/// The dense chain from `from` in `count` steps of (dx, dy).
inline Segment Chain(Point from, int dx, int dy, int count) {
  Segment line;
  for (int i = 0; i < count; ++i) {
    line.point.push_back({static_cast<uint8_t>(from.x + i * dx), static_cast<uint8_t>(from.y + i * dy)});
  }
  return line;
}

inline SegmentList ListOf(EngineVector<Segment> lines, ListSize size = {140, 140}) {
  return {.attr = SegmentForm::kDense, .size = size, .segment = std::move(lines)};
}

inline MatchRecord RecordOf(const SegmentList& lines, const MatchParams& params = {},
                            MatchSide side = MatchSide::kReference) {
  ErrorRecord error;
  return PrepareMatchRecord(side, lines, DrawOutline(lines.size), {}, params, error).value();
}

enum class Driver { kOneStage, kTwoStage, kByFormat };
inline constexpr Driver kDrivers[] = {Driver::kOneStage, Driver::kTwoStage, Driver::kByFormat};

/// The parameters with which the library uses a driver.
inline MatchParams ParamsFor(Driver driver) {
  MatchParams params;
  params.twoStage = driver == Driver::kTwoStage;
  params.scoreFlag2 = driver == Driver::kOneStage ? 1 : 0;
  params.momentSetting = driver == Driver::kByFormat ? kBuildMomentGrid : 0;
  SelectScoreCoefficients(params);
  return params;
}

inline Status RunDriver(Driver driver, std::span<const MatchRecord> first,
                        std::span<const MatchRecord> second, MatchResult& result, MatchParams& params,
                        ErrorRecord& error) {
  result = InitMatchResult(params);
  if (driver == Driver::kOneStage) return MatchAllRecordPairs(first, second, result, params, nullptr, error);
  if (driver == Driver::kTwoStage)
    return MatchAllRecordPairsTwoStage(first, second, result, params, nullptr, error);
  return MatchAllRecordPairsByFormat(first, second, result, params, nullptr, error);
}

/// A comparison that is expected to succeed and to record nothing.
inline MatchResult Match(Driver driver, std::span<const MatchRecord> first,
                         std::span<const MatchRecord> second, MatchParams params) {
  MatchResult result;
  ErrorRecord error;
  EXPECT_TRUE(RunDriver(driver, first, second, result, params, error));
  EXPECT_FALSE(error.set);
  return result;
}

inline MatchResult Match(Driver driver, const SegmentList& first, const SegmentList& second,
                         const MatchParams& params) {
  const MatchRecord a = RecordOf(first, params);
  const MatchRecord b = RecordOf(second, params, MatchSide::kInput);
  return Match(driver, {&a, 1}, {&b, 1}, params);
}

/// The mean distance, in pixels, by which `map` misplaces the middle 60 × 60 pixels of a palm.
template <typename Map>
double MeanError(const PalmView& first, const PalmView& second, Map map) {
  double sum = 0;
  for (const double y : {-30, -15, 0, 15, 30}) {
    for (const double x : {-30, -15, 0, 15, 30}) {
      const Vec2 mapped = map(second.Place({x, y}));
      sum += std::hypot(mapped.x - first.Place({x, y}).x, mapped.y - first.Place({x, y}).y);
    }
  }
  return sum / 25;
}

inline double PoseError(const MatchTransform& t, const PalmView& first, const PalmView& second) {
  return MeanError(first, second, [&](PalmPosition p) {
    const double u = p.x / second.size.width - 0.5;
    const double v = p.y / second.size.height - 0.5;
    const double w = t[6] * u + t[7] * v + t[8];
    return Vec2{((t[0] * u + t[1] * v + t[2]) / w + 0.5) * first.size.width,
                ((t[3] * u + t[4] * v + t[5]) / w + 0.5) * first.size.height};
  });
}

/// Goes through the warp where there is one: the transform is then only its affine part.
inline double PoseError(const MatchResult& result, const PalmView& first, const PalmView& second) {
  if (!result.warp) return PoseError(result.transform, first, second);
  return MeanError(first, second, [&](PalmPosition p) {
    return ToReal(ApplyRadialWarp(result.warp->forward, {{Round<uint8_t>(p.x), Round<uint8_t>(p.y)}})[0]);
  });
}

}  // namespace kel::test
