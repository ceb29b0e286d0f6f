/*
 * Checks the final score of a pose, the displacement field behind it and the line statistics that
 * feed it. LiteralScore recomputes the score: it fixes the transforms both ways, builds the field
 * from votes on Q's grid, measures each record against the other and combines the two results. The
 * main test demands exact equality with the library over several synthetic palms and parameters.
 * The remaining tests use inputs whose score or field can be worked out by hand, and arguments
 * that must be refused.
 */
#include "matching/final_score.h"

#include <vector>

#include "fixtures.h"
#include "matching/direction_code.h"
#include "matching/displacement_field.h"
#include "matching/line_statistics.h"

namespace kel::test {
namespace {

PoseHypothesis ScoreInPlace(const MatchRecord& first, const MatchRecord& second) {
  PoseHypothesis pose = {.windowCells = {first.densestWindow, second.densestWindow}};
  ErrorRecord error;
  EXPECT_TRUE(CalcFinalMatchScore(first, second, pose, {}, error));
  return pose;
}

/// Short, well separated dashes of every slope, whose own pixels are the only perfect partners.
SegmentList Dashes(int length) {
  // Starts lie 12 pixels apart in a 10 by 10 grid, and the index modulo 3 picks vertical,
  // horizontal or diagonal. At length 8 a dash covers 7 pixels beyond its start, leaving a gap of
  // 5 to the next start, and the last one ends at 125, inside the 140 pixel list.
  EngineVector<Segment> lines;
  for (int i = 0; i < 100; ++i) {
    const Point start = {static_cast<uint8_t>(10 + i % 10 * 12), static_cast<uint8_t>(10 + i / 10 * 12)};
    lines.push_back(Chain(start, i % 3 != 0 ? 1 : 0, i % 3 != 1 ? 1 : 0, length));
  }
  return ListOf(lines);
}

/// The terms that remain of the two-stage rigid model when every point matches exactly.
double ConstantTerms(const MatchRecord& record) {
  // The share is doubled because the score adds the shares of both records, which are the same
  // record here. The other constants sum to -0.031793.
  return -0.0233 - 0.0199 + 0.011407 + 0.008 * std::log(2 * record.longLineShare);
}

/// The final score of a rigid transform written out once more, step by step, from the same transform forms,
/// window search and direction codes. `first` is P, `second` is Q.
class LiteralScore {
 public:
  LiteralScore(const MatchRecord& p, const MatchRecord& q, const PoseHypothesis& pose,
               const MatchParams& params)
      : p_(p), q_(q), params_(params), model_(params.rigidScore) {
    // The pose's transform takes Q to P in pixels; the inverse carries P's points onto Q. The
    // value() calls rely on the transform being invertible.
    const MatchTransform pixel = TransformToPixel(q.size, p.size, pose.transform);
    toP_ = MakeFixedTransform(pixel).value();
    toQ_ = MakeFixedTransform(InvertTransform(pixel).value()).value();
    // Needs toQ_ and must run before either Measure call, which reads both the field and its
    // spread.
    BuildField();
    const Direction a = Measure(q, p, toP_, pose.windowCells.second, true);
    const Direction b = Measure(p, q, toQ_, pose.windowCells.first, false);
    const double d = a.distance + b.distance;
    const uint64_t na = a.angles.count + b.angles.count;
    const uint64_t sa = a.angles.sum + b.angles.sum;
    // Mean angle difference in 1/256 steps, rounded to nearest: a count of 3 and a sum of 5 give
    // (1 + 1280) / 3 = 427. Without any compared direction the cap itself is used, the worst
    // value.
    const uint64_t mean = na > 0 ? (na / 2 + 256 * sa) / na : 256 * static_cast<uint64_t>(model_.angleCap);
    const double angle = static_cast<double>(mean);
    // The distance of both directions together selects which of the two lines the angle term
    // follows.
    const double angleTerm = d <= model_.distanceThreshold ? angle * model_.slopeLow - model_.offsetLow
                                                           : angle * model_.slopeHigh - model_.offsetHigh;
    const double logShare = std::log(p.longLineShare + q.longLineShare);
    const double m = (b.variance + a.variance) / 2 * model_.varianceWeight + std::min(b.meanSum, a.meanSum) +
                     model_.meanOffset;
    // The test compares this with EXPECT_EQ, so regrouping the floating-point terms may change the
    // last bit and make it fail.
    distance = m * model_.mWeight + model_.mOffset + d + angleTerm +
               (model_.logOffset - logShare * model_.logCoefficient);
    windowP = b.window;
    windowQ = a.window;
  }

  double distance = 0;
  GridCell windowP;
  GridCell windowQ;
  std::array<std::pair<int, int>, 64> field{};

 private:
  struct Direction {
    double distance;
    GridCell window;
    Tally angles;
    double meanSum;
    double variance;
  };

  // Cells are numbered column by column, unlike the block tallies, which run row by row. In a 140
  // by 140 record the point (70, 35) falls in column 4, row 2, hence cell 34. The position must
  // lie inside Q.
  int FieldCell(int x, int y) const { return (x * 8 / q_.size.width) * 8 + y * 8 / q_.size.height; }

  // Lets P's points, mapped into Q, vote for the offset to their nearest Q point. The winning
  // offset of each cell is then smoothed with its neighbours, and the spread is taken from the
  // smoothed field.
  void BuildField() {
    const int r = params_.displacementRadius;
    const int side = 2 * r + 1;
    std::vector<std::vector<int>> votes(64, std::vector<int>(side * side));
    for (const MatchPoint& point : p_.points) {
      const auto at = ApplyFixedTransform(point.Position(), toQ_);
      // The bounds test comes before the map lookup, which needs a position inside Q.
      if (!at || !q_.size.Contains(at->x, at->y) || q_.pointMap(at->x, at->y).distance > 16 * r) continue;
      const int nearest = q_.pointMap(at->x, at->y).index;
      // Votes for the step from the mapped point to Q's point i. With r = 2 there are 5 offsets
      // per row, so (1, -1) lands at index 1 * 5 + 3 = 8.
      const auto vote = [&](int i) {
        const int dx = q_.points[i].x - at->x;
        const int dy = q_.points[i].y - at->y;
        if (std::abs(dx) <= r && std::abs(dy) <= r)
          ++votes[FieldCell(at->x, at->y)][(dy + r) * side + dx + r];
      };
      const int dx = q_.points[nearest].x - at->x;
      const int dy = q_.points[nearest].y - at->y;
      // When the nearest point is out of range, its neighbours get no vote either.
      if (std::abs(dx) > r || std::abs(dy) > r) continue;
      vote(nearest);
      for (const int i : {nearest - 2, nearest - 1, nearest + 1, nearest + 2}) {
        // Adjacent indices can belong to points far apart, so a neighbour counts only within 2
        // pixels of the nearest point.
        if (i >= 0 && i < std::ssize(q_.points) && std::abs(q_.points[i].x - q_.points[nearest].x) <= 2 &&
            std::abs(q_.points[i].y - q_.points[nearest].y) <= 2) {
          vote(i);
        }
      }
    }
    std::array<int, 64> weights{};
    for (int cell = 0; cell < 64; ++cell) {
      int best = 0;
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const int v = votes[cell][(dy + r) * side + dx + r];
          // Strictly more votes are needed, so ties go to the smallest dy, then the smallest dx,
          // and a cell without votes keeps a zero offset.
          if (v > best) {
            best = v;
            field[cell] = {dx, dy};
          }
        }
      }
      // The bit length of the vote count: 1 vote weighs 1 and 5 votes weigh 3. Zero is handled
      // apart because it has no logarithm.
      weights[cell] = best == 0 ? 0 : static_cast<int>(std::floor(std::log2(best))) + 1;
    }
    const auto neighbours = [](int cell) {
      std::vector<int> n;
      if (cell >= 8) n.push_back(cell - 8);
      if (cell < 56) n.push_back(cell + 8);
      if (cell % 8 > 0) n.push_back(cell - 1);
      if (cell % 8 < 7) n.push_back(cell + 1);
      return n;
    };
    // Smoothing reads the unsmoothed copy, so the result does not depend on the order of the
    // cells.
    const auto old = field;
    for (int cell = 0; cell < 64; ++cell) {
      int wx = 0;
      int wy = 0;
      int w = 0;
      for (const int n : neighbours(cell)) {
        wx += weights[n] * (old[n].first - old[cell].first);
        wy += weights[n] * (old[n].second - old[cell].second);
        w += weights[n];
      }
      // Rounds halves away from zero, since the cast alone cuts towards zero.
      const auto nearestInt = [](double v) { return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5); };
      // Moves each cell halfway to the weighted mean of its neighbours. From zero, neighbours {4,
      // -3} of weight 3 and {0, 0} of weight 1 give (1.5, -1.125), rounded to (2, -1). A divisor
      // of at least 1 leaves a cell unchanged when no neighbour has votes.
      field[cell] = {nearestInt(old[cell].first + 0.5 * wx / std::max(w, 1)),
                     nearestInt(old[cell].second + 0.5 * wy / std::max(w, 1))};
    }
    for (int cell = 0; cell < 64; ++cell) {
      int sum = 0;
      int w = 0;
      for (const int n : neighbours(cell)) {
        sum += weights[n] * (std::abs(field[n].first - field[cell].first) +
                             std::abs(field[n].second - field[cell].second));
        w += weights[n];
      }
      // The division is cut to an integer before doubling, so the spread is even.
      spread_[cell] = 2 * (sum / std::max(w, 1));
    }
  }

  /// `from`'s points onto `onto`; the field moves Q's points before they are mapped, P's after.
  Direction Measure(const MatchRecord& from, const MatchRecord& onto, const FixedTransform& map,
                    GridCell anchor, bool fromQ) const {
    BlockTally distances{};
    BlockTally angles{};
    std::vector<Tally> lines(from.lineWeights.size());
    for (const MatchPoint& point : from.points) {
      std::optional<PixelPosition> mapped;
      PixelPosition shifted;
      int fieldCell = 0;
      // The field is laid out over Q, so a point of Q finds its cell directly, while a point of P
      // must first land inside Q.
      if (fromQ) {
        fieldCell = FieldCell(point.x, point.y);
        mapped =
            ApplyFixedTransform({point.x - field[fieldCell].first, point.y - field[fieldCell].second}, map);
        if (!mapped) continue;
        shifted = *mapped;
      } else {
        mapped = ApplyFixedTransform(point.Position(), map);
        if (!mapped || !onto.size.Contains(mapped->x, mapped->y)) continue;
        fieldCell = FieldCell(mapped->x, mapped->y);
        shifted = {mapped->x + field[fieldCell].first, mapped->y + field[fieldCell].second};
      }
      // The shift may have pushed the point out again, and the map is read next.
      if (!onto.size.Contains(shifted.x, shifted.y)) continue;
      const SeedCell near = onto.pointMap(shifted.x, shifted.y);
      // A point without a close partner is left out of the tallies altogether, which lowers the
      // window's count and is penalised below.
      if (near.distance > onto.spacing) continue;
      const int d = near.distance;
      lines[point.line] += {1, static_cast<uint32_t>(d)};
      const int lw = from.lineWeights[point.line];
      // Points on heavier lines count their distance more. Weight 30 gives a factor of 1.5, so a
      // distance of 5 becomes 8 after rounding. The line tallies above keep the plain distance.
      const int weighted = lw > 15 ? static_cast<int>(((lw - 15) * 8 / 240.0 + 1) * d + 0.5) : d;
      // The window grid follows the point's own place in its record, not the field's cell.
      const int cell = CellOf(from.region, point.x, point.y).Index();
      distances[cell] += {1, static_cast<uint32_t>(weighted + spread_[fieldCell])};
      const uint8_t nearestDirection = onto.points[near.index].direction;
      if (point.direction != 255 && nearestDirection != 255) {
        const int t = TransformDirectionCode(point.direction, FixedToTransform(map), *mapped);
        // Codes wrap around at 255, and the shorter way round counts: 3 against 250 gives 8, while
        // 250 against 3 gives 247 and is folded back to 8.
        const int v = (t + 255 - nearestDirection) % 255;
        angles[cell] += {1, static_cast<uint32_t>(v < 128 ? std::min(v, model_.angleCap)
                                                          : std::min(255 - v, model_.angleCap))};
      }
    }
    const int span = params_.windowSpan;
    const BlockWindow window = SelectShiftedBlockWindow(
        distances, {.span = span, .anchor = anchor, .pointCount = static_cast<int>(from.points.size())});
    // Angles are summed over the plain square at the chosen position, without the exchanged cells.
    Direction result = {.window = window.position, .angles = SumBlockWindow(angles, window.position, span)};
    const int64_t c = window.tally.count;
    int64_t sum = window.tally.sum;
    const int n = from.densestWindowCount;
    // With n = 90, up to 30 matched points give the fixed 0.5; this branch also catches a count of
    // zero before the division.
    if (c <= n / 3) {
      result.distance = 0.5;
    } else {
      // Below two thirds the sum is raised in proportion to the shortfall. With n = 90, 40 points
      // and a sum of 80 are treated as a sum of 120.
      if (c < 2 * n / 3) sum = sum * (2 * n / 3) / c;
      result.distance = static_cast<double>(sum) / (2.0 * onto.spacing * static_cast<double>(c));
    }
    LineStatisticsLiterally(lines, onto.spacing, result);
    return result;
  }

  static void LineStatisticsLiterally(const std::vector<Tally>& lines, int fallback, Direction& result) {
    struct Entry {
      int line;
      uint32_t count;
      double mean;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < lines.size(); ++i) {
      entries.push_back(
          {static_cast<int>(i), lines[i].count,
           lines[i].count == 0 ? fallback : static_cast<double>(lines[i].sum) / lines[i].count});
    }
    // Ties in the count put the higher line first, which decides who gets into the leading groups.
    std::ranges::sort(entries, [](const Entry& a, const Entry& b) {
      return a.count != b.count ? a.count > b.count : a.line > b.line;
    });
    const auto byMean = [](const Entry& a, const Entry& b) {
      return a.mean != b.mean ? a.mean < b.mean : a.line < b.line;
    };
    std::vector<Entry> leaders(entries.begin(), entries.begin() + std::min<size_t>(entries.size(), 5));
    std::ranges::sort(leaders, byMean);
    // Adds the two lowest means among the five lines with the most matches, and uses the fallback
    // for a line that is lacking.
    result.meanSum =
        (leaders.size() > 0 ? leaders[0].mean : fallback) + (leaders.size() > 1 ? leaders[1].mean : fallback);
    const size_t n = entries.size();
    // Of the three fifths of the lines with the most matches, only the two fifths of all lines
    // with the lowest means enter the variance, so k stays within the sorted part.
    std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(3 * n / 5), byMean);
    const size_t k = 2 * n / 5;
    double sum = 0;
    double squares = 0;
    for (size_t i = 0; i < k; ++i) {
      sum += entries[i].mean;
      squares += entries[i].mean * entries[i].mean;
    }
    const auto kk = static_cast<double>(k);
    // Sample variance of k means. For k = 0 the unsigned k - 1 wraps, but the product is still 0
    // and selects the fallback, as it does for k = 1.
    result.variance = k * (k - 1) != 0 ? (kk * squares - sum * sum) / (kk * (kk - 1))
                                       : static_cast<double>(static_cast<unsigned>(fallback * fallback) / 2);
  }

  const MatchRecord& p_;
  const MatchRecord& q_;
  const MatchParams& params_;
  const ScoreModel& model_;
  FixedTransform toP_{};
  FixedTransform toQ_{};
  std::array<int, 64> spread_{};
};

TEST(FinalScore, AgreesWithAStepByStepScore) {
  struct Case {
    PalmView view;
    uint64_t palm;
    MatchTransform transform;
    int lines = 40;  ///< Fewer lines weigh more each.
  };
  const Case cases[] = {{{.degrees = 3, .jitter = 0.6}, 1, kIdentityTransform},
                        {{.shift = {3, -2}, .bend = 3}, 2, {1.01, 0.02, 0.01, -0.02, 0.99, -0.01, 0, 0, 1}},
                        {TypicalView(5), 3, {1, 0, 0.02, 0, 1, 0.01, 0.03, -0.02, 1}},
                        {{.size = {150, 130}}, 4, kIdentityTransform},
                        {{.degrees = -2, .jitter = 0.5}, 5, kIdentityTransform, 8}};
  for (const Case& c : cases) {
    const MatchRecord first = RecordOf(DrawLines(MakePalm(c.palm, c.lines)));
    // The second seed draws a different palm, so poor matches are compared as well as good ones.
    for (const uint64_t palm : {c.palm, c.palm + 10}) {
      const MatchRecord second = RecordOf(DrawLines(MakePalm(palm, c.lines), c.view));
      for (const MatchParams& params :
           {MatchParams{}, MatchParams{.windowSpan = 5, .displacementRadius = 2}}) {
        // Rebuilt for each run because scoring writes its results into the pose.
        PoseHypothesis pose = {.transform = c.transform,
                               .windowCells = {first.densestWindow, second.densestWindow}};
        ErrorRecord error;
        ASSERT_TRUE(CalcFinalMatchScore(first, second, pose, params, error));
        const LiteralScore expected(first, second, pose, params);
        SCOPED_TRACE(testing::Message() << c.palm << " against " << palm << ", span " << params.windowSpan);
        EXPECT_EQ(pose.distance, expected.distance);
        EXPECT_EQ(pose.windowCells.firstScore, expected.windowP);
        EXPECT_EQ(pose.windowCells.secondScore, expected.windowQ);
        for (int cell = 0; cell < 64; ++cell) {
          const Displacement found = (*pose.displacementField)[cell];
          EXPECT_EQ(std::make_pair(int{found.dx}, int{found.dy}), expected.field[cell]);
        }
      }
    }
  }
}

TEST(FinalScore, SelfMatchLeavesOnlyTheNegativeConstantTerms) {
  const MatchRecord record = RecordOf(Dashes(8));
  EXPECT_NEAR(ScoreInPlace(record, record).distance, ConstantTerms(record), 1e-12);
}

TEST(FinalScore, LinesWithoutDirectionsGetTheWorstAngle) {
  const MatchRecord record = RecordOf(Dashes(6));
  // No point contributes an angle, so the mean is the cap of 45 in 1/256 steps, which adds
  // 0.026496.
  EXPECT_NEAR(ScoreInPlace(record, record).distance, ConstantTerms(record) + 45 * 256 * 2.3e-6, 1e-12);
}

TEST(FinalScore, FieldAbsorbsALocalShiftAndIsStoredColumnByColumn) {
  // Isolated points, so that every vote is unambiguous; those of the right half move down by 2.
  EngineVector<Segment> still;
  EngineVector<Segment> moved;
  for (uint8_t y = 6; y < 134; y += 6) {
    for (uint8_t x = 6; x < 134; x += 6) {
      still.push_back({.point = {{x, y}}});
      // A moved point is 2 pixels from its origin and at least 4 from the origin of any other, so
      // the nearest partner is the right one.
      moved.push_back({.point = {{x, static_cast<uint8_t>(x < 70 ? y : y + 2)}}});
    }
  }
  const MatchRecord first = RecordOf(ListOf(still));
  const PoseHypothesis pose = ScoreInPlace(first, RecordOf(ListOf(moved)));
  // Column 6, row 1 lies in the moved half and column 1, row 6 in the still one; a field stored
  // row by row would swap the two results.
  EXPECT_EQ(pose.displacementField.value()[6 * 8 + 1], (Displacement{0, 2}));
  EXPECT_EQ(pose.displacementField.value()[1 * 8 + 6], (Displacement{0, 0}));
  EXPECT_LT(pose.distance, ScoreInPlace(first, first).distance + 0.005);
}

TEST(FinalScore, RefusesImpossibleSpansAndRadii) {
  const MatchRecord record = RecordOf(Dashes(8));
  for (const MatchParams& params : {MatchParams{.windowSpan = 0}, MatchParams{.displacementRadius = 0},
                                    MatchParams{.displacementRadius = INT32_MAX}}) {
    PoseHypothesis pose;
    ErrorRecord error;
    EXPECT_FALSE(CalcFinalMatchScore(record, record, pose, params, error));
    // Checked before the warped call, which reports through the same record. The plain score
    // refuses without recording an error.
    EXPECT_FALSE(error.set);
    EXPECT_FALSE(CalcWarpedMatchScore(record, record, {}, pose, params, error));
    EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
  }
}

TEST(DisplacementField, SmoothingAndSpreadWeighTheNeighbours) {
  WeightedField votes;
  votes.field[1] = {4, -3};
  votes.weights[1] = 3;
  votes.weights[8] = 1;
  // Must come before the smoothing, which changes the votes in place. Cell 0 sees a difference of
  // 7 with weight 3 and none with weight 1, so 21 / 4 is cut to 5 and doubled.
  EXPECT_EQ(CalcDisplacementSpread(votes)[0], 2 * (3 * 7 / 4));
  SmoothDisplacementField(votes);
  EXPECT_EQ(votes.field[0], (Displacement{2, -1}));
  EXPECT_EQ(votes.field[1], (Displacement{4, -3}));  // Its neighbours have no votes.
  EXPECT_EQ(votes.field[2], (Displacement{2, -2}));
}

TEST(DisplacementField, WeightsCountTheBitsOfTheVotes) {
  // The sign bit is ignored, so INT32_MIN counts as having no bit and -1 as having bit 30. Adding
  // one to the result gives the weight used in LiteralScore.
  const std::pair<int32_t, int> cases[] = {{0, -1},       {1, 0},          {2, 1},          {3, 1},
                                           {1 << 30, 30}, {INT32_MAX, 30}, {INT32_MIN, -1}, {-1, 30}};
  for (const auto& [value, bit] : cases) EXPECT_EQ(HighestBit(value), bit) << value;
}

TEST(LineStatistics, UseTheBestOfTheMostMatchedLines) {
  // By count the means run 8, 2, 6, 1, 9, 0 and the default. The variance is that of 1 and 2.
  const Tally lines[] = {{0, 0}, {10, 0}, {20, 180}, {30, 30}, {40, 240}, {50, 100}, {60, 480}};
  // The five highest counts have means 8, 2, 6, 1 and 9, and the lowest two add up to 3.
  EXPECT_EQ(CalcLineStatistics(lines, 101).meanSum, 3);
  EXPECT_EQ(CalcLineStatistics(lines, 101).variance, 0.5);
  EXPECT_EQ(CalcLineStatistics(std::span(lines).last(1), 101).meanSum, 8 + 101);
  // Four lines leave 2 * 4 / 5 = 1 mean, too few for a variance, so 101 * 101 / 2 = 5100 is used.
  EXPECT_EQ(CalcLineStatistics(std::span(lines).last(4), 101).variance, 5100);
}

}  // namespace
}  // namespace kel::test
