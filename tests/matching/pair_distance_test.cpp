/*
 * Checks the pair distance, which rates how well the points of one record fall on the lines of
 * another, and the steps built on it: shift tables, rotation candidates, coarse search, weighted
 * alignment and refinement. For most of these a plain version is written out here, and results are
 * compared for exact equality, floating-point values included. The order of arithmetic, the
 * handling of ties and the early exits in the plain versions are therefore part of what is
 * checked, and rearranging them can break a test without any change in meaning.
 */
#include "matching/pair_distance.h"

#include <algorithm>
#include <vector>

#include "fixtures.h"
#include "matching/alignment.h"
#include "matching/coarse_search.h"
#include "matching/homography.h"
#include "matching/refinement.h"
#include "matching/rotation_candidates.h"
#include "matching/shift_distance.h"
#include "support/random.h"

namespace kel::test {
namespace {

constexpr AffineTransform kSame = AffinePart(kIdentityTransform);

TEST(PairDistance, IsTheMeanDistanceInTwiceTheSpacing) {
  EngineVector<Segment> lines;
  for (uint8_t x = 8; x < 130; x += 8) lines.push_back(Chain({x, 2}, 0, 1, 136));
  const MatchRecord record = RecordOf(ListOf(lines));
  const AffineTransform twoPixels = {1, 0, 2.0 / 140, 0, 1, 0};
  // The lines are 8 pixels apart, so after a shift of 2 pixels the mapped points are 2 pixels, or
  // 32 sixteenths, from a line: 32 / (2 * spacing) = 16 / spacing. Taking a quarter of the points
  // does not change this mean.
  EXPECT_DOUBLE_EQ(CalcPairDistance(record, record, twoPixels)->distance, 16.0 / record.spacing);
  EXPECT_DOUBLE_EQ(CalcPairDistanceSampled(record, record, twoPixels, 4)->distance, 16.0 / record.spacing);
  // A normalised shift of 2 is two image widths, so no point lands inside and the distance is the
  // fixed 0.5.
  EXPECT_EQ(CalcPairDistance(record, record, {1, 0, 2, 0, 1, 0})->distance, 0.5);
  // The full distance carries the first record's points through the inverse, which an all-zero
  // transform does not have. The sampled one maps the second record's points forward and needs no
  // inverse.
  EXPECT_FALSE(CalcPairDistance(record, record, {}));
  EXPECT_TRUE(CalcPairDistanceSampled(record, record, {}, 1));
}

TEST(PairDistance, PenalisesAWindowWithFewMatchedPoints) {
  const MatchRecord record = {.spacing = 100, .densestWindowCount = 30000};
  // A third of 30000 is 10000, and a count has to exceed it to be scored.
  EXPECT_EQ(WindowDistance({10000, 0}, 1, record, record), 0.5);
  // The product behind this one does not fit 32 bits.
  EXPECT_DOUBLE_EQ(WindowDistance({8000, 8000 * 40}, 2, record, record), 0.2 * 20000 / 16000);
  EXPECT_DOUBLE_EQ(WindowDistance({20000, 20000 * 40}, 1, record, record), 0.2);
}

template <int kStep, int kRings, int kStride>
void ExpectShiftsAsMeasuredOneByOne(ShiftMeter<kStep, kRings, kStride> meter, const MatchRecord& first,
                                    const MatchRecord& second) {
  // Linear entries are in units of 1/1024, so this is a turn of about 10 degrees with a scale of
  // 1.04. The translation has to be zero while the positions are mapped, because the meter adds
  // the shifts itself; the loop below fills it in only for the expected values.
  FixedAffine q = {1050, -190, 0, 190, 1050, 0};
  EngineVector<PixelPosition> positions;
  for (const MatchPoint& p : second.points) positions.push_back(ApplyFixedAffine(p.Position(), q));
  for (const PixelPosition centre : {PixelPosition{0, -22}, {-45, 10}, {50, -60}, {-400, 400}}) {
    const auto distances = meter.CalcShiftDistances(positions, centre);
    for (int j = -kRings; j <= kRings; ++j) {
      for (int i = -kRings; i <= kRings; ++i) {
        // Translations are stored in quarter pixels, hence the factor 4.
        q[2] = static_cast<int16_t>(4 * (centre.x + i * kStep));
        q[5] = static_cast<int16_t>(4 * (centre.y + j * kStep));
        ASSERT_EQ(distances[j + kRings][i + kRings],
                  CalcFixedPairDistance(first, second, q, kStride).distance);
      }
    }
  }
}

TEST(ShiftMeter, EqualsThePairDistanceAtEveryTranslation) {
  const MatchRecord second = RecordOf(DrawLines(MakePalm(2)));
  for (const int width : {108, 109, 110}) {
    const MatchRecord first = RecordOf(DrawLines(MakePalm(1), {.size = {width, 101}}));
    ExpectShiftsAsMeasuredOneByOne(CoarseShiftMeter(first, second), first, second);
    ExpectShiftsAsMeasuredOneByOne(FineShiftMeter(first, second), first, second);
  }
}

TEST(ShiftMeter, EqualsThePairDistanceAroundAnAnchorAnywhereOnTheGrid) {
  // The anchor moved by hand, so that the candidate windows meet every edge of the grid, or none is left.
  const MatchRecord first = RecordOf(DrawLines(MakePalm(1), {.size = {108, 101}}));
  MatchRecord second = RecordOf(DrawLines(MakePalm(2)));
  for (const GridCell anchor : {GridCell{0, 0}, {5, 5}, {4, 1}, {1, 4}, {0, 5}, {2, 3}, {6, 2}, {3, 7}}) {
    SCOPED_TRACE(testing::Message() << int{anchor.column} << ", " << int{anchor.row});
    // A window spans 4 of the 8 cells, so it can start at 0 to 4 in either direction; anchors such
    // as 6 or 7 lie beyond that.
    second.densestWindow = anchor;
    ExpectShiftsAsMeasuredOneByOne(CoarseShiftMeter(first, second), first, second);
    ExpectShiftsAsMeasuredOneByOne(FineShiftMeter(first, second), first, second);
  }
}

TEST(RotationCandidates, FollowTheSegmentsAndFallBackOnEachWindowsFirst) {
  const LineSegmentTable target = {{.length = 20, .angle = 15}, {.length = 20, .angle = 119}};
  const LineSegmentTable source = {{.length = 20, .angle = 22}, {.length = 20, .angle = 126}};
  // Segments are compared in bins of 15 degrees. Only -7 brings 22 into the bin of 15 and also 126
  // into the bin of 119, so it scores twice what -20, 0 and 1 do, where one pair meets. Those
  // three tie and keep their order; 11 to 20 score nothing, so 11 stands in as the first of its
  // window.
  EXPECT_EQ(FindRotationCandidates(source, target), (std::array{-7, -20, 0, 1, 11}));
  EXPECT_EQ(FindRotationCandidatesFine({}, {}), (std::array{-20, -16, -12, -8, -4, 0, 1, 5, 9, 13, 17}));

  // The first values, 40 and 60, have a ratio of 1.5, but the scale has to stay far below it, and
  // without a first spread it is 1.
  EXPECT_EQ(EstimateScale({40, 500}, {60, 500}), 1.15);
  EXPECT_EQ(EstimateScale({40, 600}, {60, 500}), 1.1);
  EXPECT_EQ(EstimateScale({}, {60, 500}), 1.0);
}

/// The rotation candidates written out once more, window by window; `w` is the width of a window.
std::vector<int> CandidatesLiterally(const LineSegmentTable& source, const LineSegmentTable& target, int w) {
  const auto histogram = [](const LineSegmentTable& table) {
    std::array<int64_t, 180> bins{};
    // Segments up to length 5 do not count, and longer ones weigh at most 16, so one long line
    // cannot decide the rotation alone.
    for (const StraightSegment& s : table) bins[s.angle] += s.length > 5 ? std::min(s.length, 16) : 0;
    return bins;
  };
  const auto a = histogram(target);
  const auto b = histogram(source);
  const auto score = [&](int r) {
    int64_t sum = 0;
    for (int k = 0; k < 12; ++k) {
      int64_t coarseA = 0;
      int64_t coarseB = 0;
      for (int t = 15 * k; t < 15 * k + 15; ++t) {
        coarseA += a[t];
        // The remainder of a negative number is negative in C++, so 180 is added before it is
        // taken again.
        coarseB += b[((t - r) % 180 + 180) % 180];
      }
      sum += coarseA * coarseB;
    }
    return sum;
  };
  std::vector<std::pair<int, int>> windows;
  // The windows cover -20 to -1, then 0 alone, then 1 to 20. A width of 10 gives five windows and
  // a width of 4 gives eleven, the sizes of the two results compared.
  for (int low = -20; low < 0; low += w) windows.emplace_back(low, low + w - 1);
  windows.emplace_back(0, 0);
  for (int low = 1; low < 20; low += w) windows.emplace_back(low, low + w - 1);
  std::vector<std::pair<int64_t, int>> candidates;
  for (const auto& [low, high] : windows) {
    std::optional<std::pair<int64_t, int>> best;
    for (int r = low; r <= high; ++r) {
      // Only a strictly higher score replaces the best, so the lowest offset wins a tie. The
      // stable sort below likewise keeps tied windows in order.
      if (score(r) > 0 && (!best || score(r) > best->first)) best = {score(r), r};
    }
    // Offset 0 always comes with its score, and a window where nothing scores keeps its first offset.
    if (!best) best = {score(low), low};
    candidates.push_back(*best);
  }
  std::ranges::stable_sort(candidates, std::greater(), [](const auto& c) { return c.first; });
  std::vector<int> rotations;
  for (const auto& c : candidates) rotations.push_back(c.second);
  return rotations;
}

TEST(RotationCandidates, AgreeWithAWindowByWindowReading) {
  Random random(3);
  for (int trial = 0; trial < 200; ++trial) {
    std::array<LineSegmentTable, 2> tables;
    for (LineSegmentTable& table : tables) {
      for (int i = random.Int(0, 12); i > 0; --i) {
        // Lengths fall on both sides of the limits 5 and 16, and angles cluster near multiples of
        // 20 so that bins meet often. Tables may also be empty.
        table.push_back({.length = random.Int(0, 30), .angle = random.Int(0, 8) * 20 + random.Int(0, 3)});
      }
    }
    const auto coarse = FindRotationCandidates(tables[0], tables[1]);
    const auto fine = FindRotationCandidatesFine(tables[0], tables[1]);
    EXPECT_EQ(std::vector(coarse.begin(), coarse.end()), CandidatesLiterally(tables[0], tables[1], 10));
    EXPECT_EQ(std::vector(fine.begin(), fine.end()), CandidatesLiterally(tables[0], tables[1], 4));
  }
}

TEST(CoarseSearch, CachedSearchThatDidNotImproveCannotWin) {
  const MatchRecord first = RecordOf(DrawLines(MakePalm(3)));
  const MatchRecord second = RecordOf(DrawLines(MakePalm(4)));
  // The same object has to serve all three calls, since the results it remembers are what is
  // tested.
  CoarseSearch search(first, second);
  const AffineTransform found = search.SearchRotationCandidates(std::array{-9, 9}, std::array{1.0});
  ASSERT_GT(CalcPairDistanceSampled(first, second, found, 3)->distance, 0.085);  // So both were searched.
  // Entry 3 has the sign of the sine, which tells the two rotations apart.
  const int winner = found[3] > 0 ? 9 : -9;
  ASSERT_EQ(search.SearchRotationCandidates(std::array{winner, -winner}, std::array{1.0}), found);
  // The loser now comes first and the scale is listed twice. A remembered search that had not
  // improved on the winner must not be taken for a result of its own.
  EXPECT_EQ(search.SearchRotationCandidates(std::array{-winner, winner}, std::array{1.0, 1.0}), found);
}

/// The translation search of one rotation, written out once more: a spiral walk with a map of the positions
/// already measured, a list of the coarse ones, and fine walks around the two closest.
class LiteralTranslationSearch {
 public:
  LiteralTranslationSearch(const MatchRecord& first, const MatchRecord& second, const AffineTransform& linear)
      : first_(first), second_(second), fixed_(MakeFixedAffine(linear).value()) {}

  /// Improves `best` and the translation; true when a good enough position ended the search.
  bool Search(PixelPosition origin, double& best, PixelPosition& translation) {
    std::vector<Sample> list;
    double coarse = best;
    // The coarse walk uses steps of 3 pixels up to 18 away, 13 by 13 positions, and measures every
    // third point. `best` comes in as the distance to beat, so a rotation worse than an earlier
    // one leaves it unchanged.
    if (Walk(origin, origin, 3, 20, coarse, translation, &list)) {
      best = coarse;
      return true;
    }
    best = coarse;
    // A coarse walk that did not end early has listed all 169 positions, so the two entries read
    // below exist. This holds for one search per object: the map of visited positions is not
    // cleared, and a second search around the same origin would list nothing.
    std::ranges::stable_sort(list, {}, &Sample::distance);
    double local = best;
    for (size_t rank = 0; rank < 2; ++rank) {
      PixelPosition at = translation;
      // The centre was already measured by the coarse walk and is skipped, which leaves its eight
      // neighbours, now measured with all points. `local` carries over, so the second walk has to
      // beat the first.
      const bool goodEnough = Walk(list[rank].at, origin, 1, 1, local, at, nullptr);
      if (local < best) {
        best = local;
        translation = at;
        if (goodEnough) break;
      }
    }
    return false;  // A good enough fine position ends the fine walks only.
  }

 private:
  struct Sample {
    PixelPosition at;
    double distance;
  };

  double Measure(PixelPosition at, int stride) {
    FixedAffine q = fixed_;
    q[2] = static_cast<int16_t>(4 * at.x);
    q[5] = static_cast<int16_t>(4 * at.y);
    return CalcFixedPairDistance(first_, second_, q, stride).distance;
  }

  bool Walk(PixelPosition centre, PixelPosition origin, int step, int radius, double& best,
            PixelPosition& translation, std::vector<Sample>* list) {
    std::vector<PixelPosition> ring = {centre};
    bool improved = false;
    PixelPosition remembered{};
    for (int r = 0; r <= radius / step; ++r) {
      if (r > 0) {
        ring.clear();
        const int d = r * step;
        // A ring starts below its upper right corner and runs down the right side, left along the
        // bottom, up the left side and right along the top, ending in that corner. With step 3 the
        // first ring goes from (3, 0) to (3, -3) in eight positions. The order decides ties and
        // where a good enough position stops the walk.
        for (int y = centre.y - d + step; y <= centre.y + d; y += step) ring.push_back({centre.x + d, y});
        for (int x = centre.x + d - step; x >= centre.x - d; x -= step) ring.push_back({x, centre.y + d});
        for (int y = centre.y + d - step; y >= centre.y - d; y -= step) ring.push_back({centre.x - d, y});
        for (int x = centre.x - d + step; x <= centre.x + d; x += step) ring.push_back({x, centre.y - d});
      }
      for (const PixelPosition at : ring) {
        // The map reaches 20 pixels to either side of the origin, with the origin itself at cell
        // (20, 20). That covers the coarse walk's 18 pixels and the fine walk's one more.
        const PixelPosition cell = {at.x - origin.x + 20, at.y - origin.y + 20};
        const bool inMap = cell.x >= 0 && cell.x <= 40 && cell.y >= 0 && cell.y <= 40;
        if (inMap && visited_[cell.y][cell.x]) continue;
        const double distance = Measure(at, list != nullptr ? 3 : 1);
        // Without an improvement the translation is left at the last position measured, so callers
        // read it only after the distance has dropped.
        translation = at;
        if (inMap) visited_[cell.y][cell.x] = true;
        if (list != nullptr) list->push_back({at, distance});
        if (distance < best) {
          best = distance;
          remembered = at;
          improved = true;
          if (distance <= 0.085) return true;
        }
      }
    }
    if (improved) translation = remembered;
    return false;
  }

  const MatchRecord& first_;
  const MatchRecord& second_;
  FixedAffine fixed_;
  std::array<std::array<bool, 41>, 41> visited_{};
};

/// The whole coarse search at one scale per rotation.
AffineTransform SearchLiterally(const MatchRecord& first, const MatchRecord& second,
                                std::span<const int> rotations, double scale) {
  double best = kUnscoredDistance;
  AffineTransform pixel = kSame;
  const auto centre = [](Size size) { return PixelPosition{(size.width + 1) / 2, (size.height + 1) / 2}; };
  for (const int rotation : rotations) {
    const double angle = rotation * 0.017453292519943295;
    const AffineTransform linear = {scale * std::cos(angle), -scale * std::sin(angle), 0,
                                    scale * std::sin(angle), scale * std::cos(angle),  0};
    const PixelPosition turned = MapPointAffine(centre(second.size), linear);
    // The starting translation puts the turned centre of the second image on the centre of the
    // first.
    const PixelPosition origin = {centre(first.size).x - turned.x, centre(first.size).y - turned.y};
    double distance = best;
    PixelPosition translation{};
    const bool goodEnough =
        LiteralTranslationSearch(first, second, linear).Search(origin, distance, translation);
    // If no rotation improves on the initial distance, the identity is what gets converted and
    // returned.
    if (distance < best) {
      best = distance;
      pixel = linear;
      pixel[2] = translation.x;
      pixel[5] = translation.y;
      if (goodEnough) break;
    }
  }
  return AffineToNormalised(second.size, first.size, pixel);
}

TEST(CoarseSearch, AgreesWithAPositionByPositionSearch) {
  const int rotations[] = {0, -7, 12, 3, -15};
  const PalmView views[] = {{.degrees = 5, .shift = {7, -4}},
                            {.degrees = -12, .scale = 1.05, .shift = {-11, 9}},
                            {.size = {150, 128}, .degrees = 2, .shift = {16, 1}, .jitter = 1}};
  for (const PalmView& view : views) {
    const MatchRecord first = RecordOf(DrawLines(MakePalm(6), {.size = {136, 142}}));
    for (const uint64_t palm : {6, 7}) {
      const MatchRecord second = RecordOf(DrawLines(MakePalm(palm), view));
      for (const double scale : {1.0, 0.93}) {
        CoarseSearch search(first, second);
        EXPECT_EQ(search.SearchRotationCandidates(rotations, std::array{scale}),
                  SearchLiterally(first, second, rotations, scale))
            << palm << " " << scale << " " << &view - views;
      }
    }
  }
}

/// The pair distance written out once more: `from`'s points carried by `fixed` into `onto`'s map, every
/// `step`-th of them, judged on `from`'s grid.
PairDistance DistanceLiterally(const MatchRecord& from, const MatchRecord& onto, const FixedAffine& q,
                               int step) {
  BlockTally tally{};
  for (size_t i = 0; i < from.points.size(); i += step) {
    const int x = from.points[i].x;
    const int y = from.points[i].y;
    // Adding 2 quarter pixels, half a pixel, before the shift rounds to the nearest pixel. With q
    // = {1024, 0, 8, 0, 1024, 0} and x = 50 the sum is 51200 + 2560 = 53760, and the shift by 10
    // bits gives 52, two pixels on.
    const int mappedX = (q[0] * x + q[1] * y + (q[2] + 2) * 256) >> 10;
    const int mappedY = (q[3] * x + q[4] * y + (q[5] + 2) * 256) >> 10;
    if (!onto.size.Contains(mappedX, mappedY)) continue;
    const int d = onto.pointMap(mappedX, mappedY).distance;
    // Points farther from a line than the spacing count as unmatched; they lower the count and do
    // not raise the sum.
    if (d > onto.spacing) continue;
    const int column = (x - from.region.x) * 8 / from.region.width;
    const int row = (y - from.region.y) * 8 / from.region.height;
    tally[column + 8 * row] += {1, static_cast<uint32_t>(d)};
  }
  const BlockWindow window =
      SelectBlockWindow(tally, {4, from.densestWindow, static_cast<int>(from.points.size()), step});
  // Count and sum are scaled up by the step so that they compare with the full count of the
  // densest window.
  const int64_t c = int64_t{window.tally.count} * step;
  int64_t sum = int64_t{window.tally.sum} * step;
  const int n = from.densestWindowCount;
  if (c <= n / 3) return {0.5, window.position};
  // A window with fewer than two thirds of the expected points has its sum raised in proportion.
  // The whole-number divisions have to stay in this order to give the same result.
  if (c < 2 * n / 3) sum = sum * (2 * n / 3) / c;
  return {static_cast<double>(sum) / (2.0 * onto.spacing * static_cast<double>(c)), window.position};
}

/// One weighted least-squares step, written out once more.
Alignment AlignLiterally(const MatchRecord& a, const MatchRecord& b, const AffineTransform& start,
                         int stride) {
  AffineTransform pixel = AffineToPixel(b.size, a.size, start);
  const FixedAffine q = MakeFixedAffine(pixel).value();
  double m[3][3] = {};
  double r[2][3] = {};
  for (size_t i = 0; i < b.points.size(); i += stride) {
    const int x = b.points[i].x;
    const int y = b.points[i].y;
    const int mappedX = (q[0] * x + q[1] * y + (q[2] + 2) * 256) >> 10;
    const int mappedY = (q[3] * x + q[4] * y + (q[5] + 2) * 256) >> 10;
    if (!a.size.Contains(mappedX, mappedY)) continue;
    const SeedCell near = a.pointMap(mappedX, mappedY);
    if (near.distance > a.spacing) continue;
    // The weight is one over the distance in pixels: 32 sixteenths give 0.5. An exact hit gets 1,
    // the same as a distance of one pixel, which avoids a division by zero.
    const double w = near.distance == 0 ? 1 : 16.0 / near.distance;
    const double v[3] = {static_cast<double>(x), static_cast<double>(y), 1};
    // The error is taken from the rounded pixel, not from the exact mapped position.
    const double e[2] = {static_cast<double>(a.points[near.index].x - mappedX),
                         static_cast<double>(a.points[near.index].y - mappedY)};
    for (int row = 0; row < 3; ++row) {
      // Both rows of the transform share this matrix and differ only in their right-hand sides, so
      // one elimination serves both.
      for (int column = 0; column < 3; ++column) m[row][column] += w * v[row] * v[column];
      r[0][row] += w * e[0] * v[row];
      r[1][row] += w * e[1] * v[row];
    }
  }
  double scale = 0;
  for (const auto& row : m) {
    for (const double entry : row) scale = std::max(scale, std::abs(entry));
  }
  const double tolerance = scale * 3 * 2.220446049250313e-16;
  bool solved = true;
  for (int k = 0; k < 3 && solved; ++k) {
    // A pivot that is only rounding noise means the points do not fix the transform, as when they
    // lie on one line. The start then stays as it is.
    solved = m[k][k] > tolerance;
    for (int row = k + 1; row < 3 && solved; ++row) {
      // The factor is kept below the diagonal because the right-hand sides are solved later and
      // need it again.
      m[row][k] /= m[k][k];
      for (int column = k + 1; column < 3; ++column) m[row][column] -= m[row][k] * m[k][column];
    }
  }
  for (int side = 0; side < 2 && solved; ++side) {
    double* x = r[side];
    x[1] -= m[1][0] * x[0];
    x[2] -= m[2][0] * x[0];
    x[2] -= m[2][1] * x[1];
    x[2] /= m[2][2];
    x[1] -= m[1][2] * x[2];
    x[1] /= m[1][1];
    x[0] -= m[0][1] * x[1];
    x[0] -= m[0][2] * x[2];
    x[0] /= m[0][0];
    // The solution is a correction added to the start, not a new transform. The fit returned is
    // measured after this step.
    for (int k = 0; k < 3; ++k) pixel[3 * side + k] += x[k];
  }
  return {AffineToNormalised(b.size, a.size, pixel),
          DistanceLiterally(b, a, MakeFixedAffine(pixel).value(), stride)};
}

TEST(PairDistance, AlignmentAndBothDirectionsAgreeWithAPointByPointReading) {
  const MatchRecord first = RecordOf(DrawLines(MakePalm(8), {.size = {146, 138}}));
  for (const uint64_t palm : {8, 9}) {
    const MatchRecord second =
        RecordOf(DrawLines(MakePalm(palm), {.size = {132, 150}, .degrees = 4, .jitter = 0.5}));
    for (const AffineTransform& t : {kSame, AffineTransform{0.99, -0.07, 0.01, 0.07, 0.99, -0.02},
                                     AffineTransform{1.05, 0.01, -0.03, -0.02, 0.97, 0.02}}) {
      const AffineTransform pixel = AffineToPixel(second.size, first.size, t);
      for (const int step : {1, 3, 4}) {
        const auto sampled = CalcPairDistanceSampled(first, second, t, step).value();
        const PairDistance expected = DistanceLiterally(second, first, MakeFixedAffine(pixel).value(), step);
        EXPECT_EQ(sampled.distance, expected.distance);
        EXPECT_EQ(sampled.window, expected.window);
        const auto aligned = AlignPointSets(first, second, t, step).value();
        const Alignment literal = AlignLiterally(first, second, t, step);
        EXPECT_EQ(aligned.transform, literal.transform);
        EXPECT_EQ(aligned.fit.distance, literal.fit.distance);
        EXPECT_EQ(aligned.fit.window, literal.fit.window);
      }
      const auto reverse = CalcPairDistance(first, second, t).value();
      const PairDistance expected =
          DistanceLiterally(first, second, MakeFixedAffine(InvertAffine(pixel).value()).value(), 1);
      // Here the first record's points go through the inverse and the window lies on the first
      // record's grid, the reverse of the sampled case above.
      EXPECT_EQ(reverse.distance, expected.distance);
      EXPECT_EQ(reverse.window, expected.window);
    }
  }
}

TEST(Alignment, MovesTowardsTheTruePoseUnlessItIsUndetermined) {
  const SyntheticPalm palm = MakePalm(4);
  const PalmView view = {.degrees = 1, .shift = {1, -1}};
  const MatchRecord first = RecordOf(DrawLines(palm));
  const auto aligned = AlignPointSets(first, RecordOf(DrawLines(palm, view)), kSame, 1);
  EXPECT_LT(PoseError(ToProjective(aligned->transform), {}, view),
            0.75 * PoseError(kIdentityTransform, {}, view));
  // With a record against itself the errors are zero, and so is the correction.
  EXPECT_EQ(AlignPointSets(first, first, kSame, 1)->transform, kSame);
  // On a single horizontal line y is constant, so its column in the equations is a multiple of the
  // constant one and no step can be solved.
  EXPECT_EQ(AlignPointSets(first, RecordOf(ListOf({Chain({30, 64}, 1, 0, 80)})), kSame, 1)->transform, kSame);
}

/// The registration refinement written out once more, with the same point mappings and their derivatives.
class LiteralRefinement {
 public:
  LiteralRefinement(const MatchRecord& p, const MatchRecord& q)
      : p_(p), q_(q), slopesP_(Slopes(p)), slopesQ_(Slopes(q)) {}

  std::optional<std::pair<MatchTransform, double>> Run(const PoseHypothesis& pose,
                                                       const MatchParams& params) const {
    const AffineTransform pixel = AffineToPixel(q_.size, p_.size, AffinePart(pose.transform));
    const auto inverse = InvertAffine(pixel);
    if (!inverse) return std::nullopt;
    const std::vector<Vec2> pointsQ = Collect(q_, pose.windowCells.second, p_, pixel);
    const std::vector<Vec2> pointsP = Collect(p_, pose.windowCells.first, q_, *inverse);
    // Both directions need more than eight points, eight being the number of free entries in the
    // transform.
    if (pointsQ.size() <= 8 || pointsP.size() <= 8) return std::nullopt;
    // One over the mean side length, so a step unit is about one pixel in normalised coordinates:
    // sides of 144, 136, 130 and 150 give 1 / 140.
    const double base = 4.0 / (p_.size.height + q_.size.height + p_.size.width + q_.size.width);
    double step = base / 8;
    double best = 1000;
    MatchTransform accepted = pose.transform;
    MatchTransform current = accepted;
    std::array<double, 8> gradient{};
    for (int round = 0; round < params.refineIterations; ++round) {
      if (best < params.refineTargetCost) break;
      std::vector<MappedPoint> mappedP(pointsP.size());
      const double determinant = InvertHomographyPoints(pointsP, current, mappedP).determinant;
      if (!(determinant > 0)) {
        // A transform that cannot be inverted, or that mirrors, fails at once if it is the start.
        // Later it only means the step was too long, so it is halved until it falls below 1/128 of
        // the base.
        if (round == 0 || step < base / 128) return std::nullopt;
        step /= 2;
      } else {
        std::vector<MappedPoint> mappedQ(pointsQ.size());
        MapPointsHomography(pointsQ, current, mappedQ);
        std::array<double, 8> g{};
        const double cost = Direction(mappedQ, p_, slopesP_, g) + Direction(mappedP, q_, slopesQ_, g);
        // The first round scores the start itself and accepts it whatever it costs, which also
        // supplies the first gradient. A run of one round therefore returns the start with its
        // distance.
        if (round == 0 || cost < best) {
          accepted = current;
          gradient = g;
          best = cost;
          // Success doubles the step up to the base and failure halves it. The next trial starts
          // from the accepted transform, not from the failed one.
          step = std::min(2 * step, base);
        } else if (step < base / 128) {
          break;
        } else {
          step /= 2;
        }
      }
      // The ninth entry is not touched and keeps its value from the start.
      for (int i = 0; i < 8; ++i) current[i] = accepted[i] - step * gradient[i];
    }
    return std::pair(accepted, best);
  }

 private:
  using SlopeMap = std::vector<std::array<int, 2>>;

  static SlopeMap Slopes(const MatchRecord& record) {
    const int w = record.size.width;
    const int h = record.size.height;
    SlopeMap slopes(static_cast<size_t>(w) * h);
    const auto at = [&](int x, int y) {
      return int{record.pointMap(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)).distance};
    };
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool excluded =
            std::max({at(x, y), at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1)}) == 65535;
        const auto clamp16 = [](int v) { return std::clamp(v, -32768, 32767); };
        // The difference spans two pixels and is not halved, except at the image border, where
        // clamping makes it span one. A pixel that is excluded or touches an excluded one gets no
        // slope, since 65535 is a mark and not a distance.
        slopes[y * w + x] =
            excluded ? std::array{0, 0}
                     : std::array{clamp16(at(x + 1, y) - at(x - 1, y)), clamp16(at(x, y + 1) - at(x, y - 1))};
      }
    }
    return slopes;
  }

  static std::vector<Vec2> Collect(const MatchRecord& from, GridCell window, const MatchRecord& onto,
                                   const AffineTransform& map) {
    std::vector<Vec2> points;
    for (const MatchPoint& point : from.points) {
      const int column = (point.x - from.region.x) * 8 / from.region.width;
      const int row = (point.y - from.region.y) * 8 / from.region.height;
      // Only points in the 4 by 4 cells of the pose's window take part, and below only those that
      // the starting pose brings within the spacing of a line. The choice is made once, so the
      // same points are scored in later rounds.
      if (column < window.column || column >= window.column + 4 || row < window.row || row >= window.row + 4)
        continue;
      const double x = map[0] * point.x + map[1] * point.y + map[2];
      const double y = map[3] * point.x + map[4] * point.y + map[5];
      const int mx = static_cast<int>(x + 0.5);
      const int my = static_cast<int>(y + 0.5);
      if (!onto.size.Contains(mx, my) || onto.pointMap(mx, my).distance > onto.spacing) continue;
      points.push_back({static_cast<double>(point.x) / from.size.width - 0.5,
                        static_cast<double>(point.y) / from.size.height - 0.5});
    }
    return points;
  }

  static double Direction(const std::vector<MappedPoint>& mapped, const MatchRecord& onto,
                          const SlopeMap& slopes, std::array<double, 8>& gradient) {
    const int w = onto.size.width;
    const int h = onto.size.height;
    double cost = 0;
    std::array<double, 8> sum{};
    for (const MappedPoint& point : mapped) {
      const double x = (point.position.x + 0.5) * w;
      const double y = (point.position.y + 0.5) * h;
      // The interpolation reads the next column and row too, so the last ones are out of bounds.
      // Written as a negation, the test also drops positions that are not a number.
      if (!(x >= 0 && x < w - 1 && y >= 0 && y < h - 1)) continue;
      const int ix = static_cast<int>(x);
      const int iy = static_cast<int>(y);
      const double fx = x - ix;
      const double fy = y - iy;
      const auto d = [&](int dx, int dy) {
        return static_cast<double>(onto.pointMap(ix + dx, iy + dy).distance);
      };
      if (std::max({d(0, 0), d(1, 0), d(0, 1), d(1, 1)}) == 65535) continue;
      const auto bilinear = [&](const auto& value) {
        return (1 - fy) * ((1 - fx) * value(0, 0) + fx * value(1, 0)) +
               fy * ((1 - fx) * value(0, 1) + fx * value(1, 1));
      };
      cost += bilinear(d);
      const double gx =
          bilinear([&](int dx, int dy) { return double(slopes[(iy + dy) * w + ix + dx][0]); }) * w;
      const double gy =
          bilinear([&](int dx, int dy) { return double(slopes[(iy + dy) * w + ix + dx][1]); }) * h;
      for (int i = 0; i < 8; ++i) sum[i] += gx * point.rowX[i] + gy * point.rowY[i];
    }
    // The divisor is the number of mapped points, including those skipped above. Costs and
    // gradients of the two directions are each scaled by their own count and spacing before they
    // are added.
    const double weight = 1 / (2.0 * static_cast<double>(mapped.size()) * onto.spacing);
    for (int i = 0; i < 8; ++i) gradient[i] += sum[i] * weight;
    return cost * weight;
  }

  const MatchRecord& p_;
  const MatchRecord& q_;
  SlopeMap slopesP_;
  SlopeMap slopesQ_;
};

TEST(Refinement, AgreesWithAStepByStepDescent) {
  const MatchRecord first = RecordOf(DrawLines(MakePalm(5), {.size = {144, 136}}));
  for (const PalmView& view : {PalmView{.degrees = 3, .scale = 1.03, .shift = {2, -1}, .jitter = 0.5},
                               PalmView{.size = {130, 150}, .shift = {-2, 2}, .bend = 3}}) {
    const MatchRecord second = RecordOf(DrawLines(MakePalm(5), view));
    const LiteralRefinement literal(first, second);
    for (const MatchParams& params :
         {MatchParams{}, MatchParams{.refineIterations = 7}, MatchParams{.refineTargetCost = 0.1}}) {
      const PoseHypothesis start = {.transform = {1, 0.01, 0.01, -0.01, 1, 0, 0, 0, 1},
                                    .windowCells = {first.densestWindow, second.densestWindow}};
      PoseHypothesis refined = start;
      ErrorRecord error;
      const auto expected = literal.Run(start, params);
      // Both versions have to agree on failure as well; the results are compared only where there
      // are any.
      ASSERT_EQ(static_cast<bool>(RefineRegistration(first, second, refined, params, error)),
                expected.has_value());
      if (!expected) continue;
      EXPECT_EQ(refined.transform, expected->first);
      EXPECT_EQ(refined.distance, expected->second);
    }
  }
}

TEST(Refinement, DescendsToTheTruePoseOrLeavesTheStartAlone) {
  const SyntheticPalm palm = MakePalm(4);
  const PalmView view = {.degrees = 2, .scale = 1.02, .shift = {1, -1}};
  const MatchRecord first = RecordOf(DrawLines(palm));
  const MatchRecord second = RecordOf(DrawLines(palm, view));
  // Cells 2 to 5 in both directions are the middle of the grid of eight.
  const PoseHypothesis start = {.windowCells = {{2, 2}, {2, 2}}};
  ErrorRecord error;
  PoseHypothesis once = start;
  ASSERT_TRUE(RefineRegistration(first, second, once, {.refineIterations = 1}, error));
  EXPECT_EQ(once.transform, kIdentityTransform);
  PoseHypothesis refined = start;
  ASSERT_TRUE(RefineRegistration(first, second, refined, {}, error));
  EXPECT_LT(refined.distance, once.distance);
  EXPECT_LT(PoseError(refined.transform, {}, view), 1.0);

  for (const MatchTransform& hopeless :
       {MatchTransform{1, 0, 3, 0, 1, 0, 0, 0, 1}, {-1, 0, 0, 0, 1, 0, 0, 0, 1}}) {
    PoseHypothesis failed = {.transform = hopeless, .windowCells = start.windowCells};
    EXPECT_FALSE(RefineRegistration(first, second, failed, {}, error));
    EXPECT_EQ(failed.transform, hopeless);
  }
  // A failed refinement is an ordinary outcome: the pose stays as it was and no error is recorded.
  EXPECT_FALSE(error.set);
}

}  // namespace
}  // namespace kel::test
