// The pair distance for a whole square of translations at once: the inner loop of every search.
//
// The first record's map is laid out so that the cells that one point meets along a row of translations are
// adjacent, each holding what it adds to a tally. One point then updates the tallies of all translations
// with a few vector additions and no test. The results equal those of `CalcFixedPairDistance`.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "matching/match_record.h"
#include "matching/transform.h"

namespace kel {

/// Measures the translations (i, j) × `kStep` pixels for i and j from −`kRings` to `kRings`, using every
/// `kStride`-th point of the second record. Both records must outlive it.
template <int kStep, int kRings, int kStride>
class ShiftMeter {
 public:
  static constexpr int kSide = 2 * kRings + 1;

  /// At [j + kRings][i + kRings].
  using Distances = std::array<std::array<double, kSide>, kSide>;

  ShiftMeter(const MatchRecord& first, const MatchRecord& second);

  /// `positions` are the second record's points carried into the first's image by a linear transform, and
  /// `centre` is the translation in the middle of the square.
  Distances CalcShiftDistances(std::span<const PixelPosition> positions, PixelPosition centre);

 private:
  /// A row of translations, rounded up to whole vectors.
  static constexpr int kLanes = (kSide + 3) / 4 * 4;

  /// The columns of zeros on each side of the map.
  static constexpr int kMargin = 2 * kRings * kStep;

  /// One value per translation.
  using Lanes = std::array<uint32_t, kSide * kLanes>;

  /// The gains as the tally loop reads them. Held apart from the meter, so that the compiler need not load
  /// them again after every store into a tally.
  struct GainRows {
    const uint32_t* cells;
    size_t pitch;
    int height;
    int phaseLength;
    int mapWidth;  ///< Of the first record.
  };

  static size_t ColumnOffset(int x, int phaseLength);
  static void TallyPoint(GainRows gains, PixelPosition topLeft, Lanes& tallies);
  Distances JudgeTallies() const;

  const MatchRecord& first_;
  const MatchRecord& second_;
  int phaseLength_;
  Plane<uint32_t> gains_;        ///< Each row sorted by column modulo `kStep`.
  EngineVector<Lanes> tallies_;  ///< Per cell of the second record's grid.
};

/// Translations up to 18 pixels in steps of 3, with every third point.
using CoarseShiftMeter = ShiftMeter<3, 6, 3>;

/// The eight neighbours of a translation, with every point.
using FineShiftMeter = ShiftMeter<1, 1, 1>;

}  // namespace kel
