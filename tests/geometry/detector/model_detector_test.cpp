#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "base/numeric.h"
#include "detector_scene.h"
#include "geometry/detector/landmark_chains.h"
#include "geometry/detector/shape_placement.h"
#include "support/memory_watch.h"
#include "support/rendered_parts.h"

namespace kel {
namespace {

using test::DetectorScene;

class ModelDetector : public testing::TestWithParam<uint32_t> {
 protected:
  DetectedOutline Find(const DetectorImages& images) {
    auto outline = FindHandOutline(images, model, error);
    EXPECT_TRUE(outline);
    return outline ? *outline : DetectedOutline{};
  }
  Detection Detect(const DetectorImages& images, DetectorChecks checks = {true, true}) {
    auto detection = RunModelDetector(checks, images, test::StoredModel(GetParam()), error);
    EXPECT_TRUE(detection);
    return detection ? std::move(*detection) : Detection{};
  }

  const DetectorModel model = test::LoadedModel(GetParam());
  ErrorRecord error;
};

INSTANTIATE_TEST_SUITE_P(BuiltIn, ModelDetector, testing::Values(0U, 1U));

TEST_P(ModelDetector, FindsTheLandmarksOfHandsThatItHasNotSeen) {
  for (uint64_t identity = 1; identity <= 12; ++identity) {
    SCOPED_TRACE(identity);
    const bool left = identity % 2 == 0;
    const palm::Palm hand(identity, {.hand = left ? palm::Hand::kLeft : palm::Hand::kRight});
    const palm::Shot shot =
        palm::RandomShot(identity, {}, identity % 3 == 0 ? palm::kWideAngleCamera : palm::Camera{});
    const DetectedOutline outline = Find(DetectorScene(hand, shot).Images());
    EXPECT_EQ(outline.side, left ? ThumbSide::kLeft : ThumbSide::kRight);
    EXPECT_TRUE(outline.score.TrustsHand(model.type));

    for (int part = 0; part < model.partCount; ++part) {
      const auto& found = outline.landmarks[part];
      ASSERT_TRUE(found || part > kLittleEdge) << part;
      if (!found) continue;
      const palm::Point centre{found->cell.x + 0.5, found->cell.y + 0.5};
      // A part on a straight edge may slide along it, but not leave it.
      const double tolerance = IsGapFlank(part) || part == kThumbGapBottom ? 1.5 : 6;
      EXPECT_LT(Length(centre - test::TrueParts(hand, shot, found->spacing)[part]), tolerance) << part;
      const auto ray = palm::ViewingRays(shot.camera).At(test::kPixelsPerCell * centre);
      const palm::PalmPlane plane(shot.pose);
      EXPECT_LT(std::abs(hand.SignedDistance(plane.ToPalm(*plane.Hit({}, *ray)))), 7) << part;  // Two cells.
    }
  }
}

TEST_P(ModelDetector, ReportsWhatWasAskedForAtTheSizeOfTheMask) {
  const palm::Palm hand(2);
  const DetectorScene scene(hand);
  const Detection detection = Detect(scene.Images());
  for (const palm::Point gap : palm::ProjectLandmarks(hand).fingerGaps) {
    EXPECT_NEAR(detection.columnLimits[Floor(gap.x / 5)], gap.y / 5 + 1, 2);
  }
  EXPECT_EQ(detection.columnLimits[20], 0);
  EXPECT_EQ(detection.blobMask.GetSize(), scene.mask.GetSize());
  EXPECT_EQ(detection.detectorMask.GetSize(), scene.mask.GetSize());
  // The box of the model's parts on the hand: from the thumb's base to the far edge, and from the gaps to the
  // heels or, where the model has them, to the wrists. In cells of the fine grid.
  std::array<PixelPosition, kMaxPartCount> partCells;
  const auto trueParts = test::TrueParts(hand, {}, FingerSpacing::kApart);
  std::ranges::transform(trueParts, partCells.begin(), [](palm::Point part) {
    return PixelPosition{Floor(part.x), Floor(part.y)};
  });
  const GridWindow partBox = BoundsOf(std::span(partCells).first(model.partCount));
  const int fineCellsPerRow = Square(kFineCellsPerCell) * partBox.Width();
  const GridWindow box = FindMaskBox(SampleMaskToGrid(scene.mask, {64, 48})).value();
  if (model.partCount == kBasicPartCount) {
    EXPECT_NEAR(detection.area, fineCellsPerRow * partBox.Height(), 600);
  } else {
    // The wrists start on the frame's bottom row, 1.1 of the way from the mask box's middle row to its bottom
    // row, whole rows being the integer part plus 0.5, within the grid. The mask runs on past the hand's
    // wrists, and so does that row. The wrists then move with the finger line, which can only rise here (the
    // frame's top lies below the gaps), and the search moves them by at most their radius: the box ends
    // between the hand's wrists and that row plus the radius. No slack: here the frame's middle is a whole
    // row, and a shape's middle rounded down puts its lowest point less than half a row lower, so the shapes'
    // lowest points round onto the frame's bottom row.
    const int middle = box.CentreY();
    const int frameBottom =
        std::clamp(Truncate(middle + (box.bottom - middle) * model.bottomBand.outer + 0.5), 0,
                   model.searchGrid.size.height - 1);
    int radius = 0;
    for (int part = kBasicPartCount; part < model.partCount; ++part) {
      radius = std::max(radius, model.searchRadii[part].height);
    }
    EXPECT_GE(detection.area, fineCellsPerRow * partBox.Height());
    EXPECT_LE(detection.area, fineCellsPerRow * (frameBottom + radius - partBox.top + 1));
  }
  EXPECT_EQ(detection.count, 0);
  EXPECT_EQ(detection.box, (Box{2 * box.left, 2 * box.top, 2 * box.Width() - 1, 2 * box.Height() - 1}));

  const DetectorScene shrunk(hand, {}, 8);
  EXPECT_EQ(Detect(shrunk.Images()).count, 1);
  EXPECT_EQ(Detect(shrunk.Images(), {.blob = true}).count, 0);
  EXPECT_FALSE(Detect(shrunk.Images(), {.region = true}).box);
}

TEST_P(ModelDetector, FindsNoHandInBlankOrNoiseImages) {
  const DetectorScene scene(palm::Palm(1));
  for (const int grey : {0, 128, 255}) {
    const Detection detection = Detect({Image({640, 480}, static_cast<uint8_t>(grey)), {}, scene.mask});
    EXPECT_FALSE(detection.box);
    EXPECT_EQ(detection.area, 0);
    EXPECT_EQ(detection.blobMask, Image(scene.mask.GetSize()));
  }
  test::Random random(4);
  for (const int grain : {1, 4, 10, 20, 40}) {
    const Image coarse = test::RandomImage(random, {640 / grain, 480 / grain});
    const Image noise =
        test::MakePlane({640, 480}, [&](int x, int y) { return coarse(x / grain, y / grain); });
    const Detection detection = Detect({noise, {}, scene.mask});
    EXPECT_FALSE(detection.box) << grain;
    EXPECT_EQ(detection.count, 0) << grain;
  }
}

TEST_P(ModelDetector, SubtractsTheAmbientImageOnlyWhenTheModelSaysSo) {
  const DetectorScene scene(palm::Palm(1));
  DetectorImages images = scene.Images();
  images.ambient = images.lit;
  EXPECT_EQ(Detect(images).box.has_value(), GetParam() == 0);
}

TEST_P(ModelDetector, NeedsAMaskAndAnImageButNoParticularOnes) {
  const DetectorScene scene(palm::Palm(1));
  Image speck({160, 120});
  speck(1, 1) = kMaskSet;  // Between the samples of the grid.
  EXPECT_FALSE(FindHandOutline({scene.Images().lit, {}, speck}, model, error));
  EXPECT_FALSE(FindHandOutline({Image({60, 40}), {}, scene.mask}, model, error));
  speck(0, 0) = kMaskSet;
  EXPECT_FALSE(Detect({scene.Images().lit, {}, speck}).box);
  Detect({scene.Images().lit, {}, Image({160, 120}, kMaskSet)});
  EXPECT_FALSE(error.set);
}

TEST_P(ModelDetector, RefusedMemoryIsRecordedAndLeaksNothing) {
  const DetectorScene scene(palm::Palm(1));
  for (const int request : {1, 12, 500}) {
    const test::MemoryWatch memory;
    const test::RefusedAllocation refusal(request);
    EXPECT_THROW(Detect(scene.Images()), std::bad_alloc);
    const ErrorRecord recorded = TakeFirstError(error);
    EXPECT_EQ(recorded.code, ErrorCode::kOutOfMemory);
    EXPECT_EQ(recorded.file, SourceFile{82});
    EXPECT_TRUE(memory.Balanced());
  }
}

TEST(DetectorScore, AValueAtItsThresholdIsNotEnough) {
  constexpr auto kLenient = DetectorModelType::kLenient;
  constexpr auto kStrict = DetectorModelType::kStrict;
  EXPECT_TRUE((DetectorScore{0, 2.71, 6.01}.TrustsHand(kLenient)));
  EXPECT_FALSE((DetectorScore{5, 2.7, 9}.TrustsHand(kLenient)));
  EXPECT_FALSE((DetectorScore{5, 5, 6}.TrustsHand(kLenient)));
  EXPECT_TRUE((DetectorScore{1.01, 3.01, 9.01}.TrustsHand(kStrict)));
  for (const DetectorScore score : {DetectorScore{1, 5, 12}, {5, 3, 12}, {5, 5, 9}}) {
    EXPECT_FALSE(score.TrustsHand(kStrict));
  }
}

TEST(LandmarkSearch, SpacingsHaveSoftRanges) {
  EXPECT_EQ(RateSpacing(FingerSpacing::kApart, 40), 1);
  EXPECT_DOUBLE_EQ(RateSpacing(FingerSpacing::kApart, 1), std::exp(-1));
  EXPECT_DOUBLE_EQ(RateSpacing(FingerSpacing::kClose, 5), std::exp(-1));
  EXPECT_EQ(RateSpacing(FingerSpacing::kTouching, 0), 1);
  EXPECT_EQ(RateSpacing(FingerSpacing::kTouching, 55), 0);
}

TEST(LandmarkSearch, WithoutResponsesAShapeStaysWhereTheFramePutsIt) {
  DetectorModel model = test::LoadedModel(1);
  for (int shape = 0; shape < kShapeCount; ++shape) {
    ShapeTemplate& left = model.templates[shape].front();
    left.points.fill({30, 10});
    left.bounds = {10, 10, 49, 29};
    left.centre = {30, 20};
    left.points[kFarHeel] = {49, 29};
  }
  model.leftBand = model.rightBand = {0.5, 0.5};
  ErrorRecord error;
  const auto cells = CandidateCells::Find(Image({64, 48}), Image({64, 48}, kMaskSet), model, error).value();
  const SearchArea area = MakeSearchArea({20, 10, 43, 39}, model);
  EXPECT_EQ(area.frame, (GridWindow{26, 14, 37, 41}));
  EXPECT_EQ(area.reach.top, 9);

  // Across, the narrow frame is overruled by 0.8 · 2 · 24 / (40 + 24) = 0.6; down, the scale is 27 / 19.
  const PartPositions placed = PlaceShape(0, ThumbSide::kLeft, area, cells, model).value();
  EXPECT_EQ(placed[kMiddleGapNear], (PixelPosition{31, 13}));
  EXPECT_EQ(placed[kFarHeel], (PixelPosition{42, 40}));
  // The parts of no group share the point of the gap, and stay where the frame puts it as well.
  for (const HandPart part : {kNearWrist, kFarWrist, kNearEdge}) {
    EXPECT_EQ(placed[part], (PixelPosition{31, 13})) << part;
  }
}

struct RectanglePlacement {
  CandidateCells cells;
  PartPositions placed;
};

// Places shape 0 of a left hand on a lit rectangle that is its own mask. The kernels are blank: every cell of
// a part's class responds alike.
RectanglePlacement PlaceOnRectangle(DetectorModel model) {
  for (Appearance& kernels : model.kernels) kernels = {};
  const auto inRectangle = [](int x, int y) { return x >= 16 && x <= 47 && y >= 10 && y <= 39; };
  const Image means = test::MakePlane({64, 48}, [&](int x, int y) { return inRectangle(x, y) ? 100 : 0; });
  const Image mask = test::MakeMask({64, 48}, inRectangle);
  ErrorRecord error;
  auto cells = CandidateCells::Find(means, mask, model, error).value();
  const SearchArea area = MakeSearchArea(FindMaskBox(mask).value(), model);
  const PartPositions placed = PlaceShape(0, ThumbSide::kLeft, area, cells, model).value();
  return {std::move(cells), placed};
}

// The ends of the finger line are placed by a side and by the line. When part 0 and part 3 share the point
// of part 2, each shows one of its estimates: part 0 slides along the row, part 3 along the column.
TEST(LandmarkSearch, TheEndsOfTheFingerLineTakeTheMeanOfBothEstimates) {
  DetectorModel model = test::LoadedModel(1);
  model.cornerThresholds.fill(1000);  // No corners: no anchors, and only edges respond.
  for (int shape = 0; shape < kShapeCount; ++shape) {
    auto& points = model.templates[shape].front().points;
    points[kThumbBase] = points[kIndexEdge] = points[kFirstGapNear] =
        model.Template(0, ThumbSide::kLeft).points[kFirstGapNear];
  }
  const PartPositions placed = PlaceOnRectangle(model).placed;

  const PixelPosition alongRow = *placed[kThumbBase];
  const PixelPosition alongColumn = *placed[kFirstGapNear];
  ASSERT_NE(alongRow.y, alongColumn.y);
  EXPECT_EQ(placed[kIndexEdge],
            (PixelPosition{(alongRow.x + alongColumn.x) / 2, (alongRow.y + alongColumn.y) / 2}));
}

// The finger line slides up or down, and the parts after it go with it; those before it do not. Here the
// thumb's base, a flank of the middle gap and each part after the line, down the far side and the heels,
// share one point of the template, so the rows at which they end up show who moved with the line.
TEST(LandmarkSearch, ThePartsAfterTheFingerLineMoveUpAndDownWithIt) {
  constexpr std::array kAfterTheLine{kFarSideUpper, kFarSideLower, kFarHeel, kNearHeel};
  DetectorModel model = test::LoadedModel(1);
  model.cornerThresholds.fill(1000);  // No corners: no anchors, so the slides stand.
  for (int shape = 0; shape < kShapeCount; ++shape) {
    auto& points = model.templates[shape].front().points;
    points[kThumbBase] = points[kMiddleGapNear];
    for (const HandPart part : kAfterTheLine) points[part] = points[kMiddleGapNear];
  }
  const PartPositions placed = PlaceOnRectangle(model).placed;

  const int lineRow = placed[kMiddleGapNear]->y;
  ASSERT_NE(placed[kThumbBase]->y, lineRow) << "the line does not move";
  for (const HandPart part : kAfterTheLine) EXPECT_EQ(placed[part]->y, lineRow) << part;
}

// The parts of no group keep the cells that the frame gives them, moved up or down with the finger line, also
// where the anchors re-place the groups. Every shape is laid out so that the frame scales it by 1 both ways
// and takes its point (x, y) to (x + 17, y + 14). Of the cells in the finger line's windows only the top edge
// of the rectangle responds, in the windows of the line's ends, 4 rows above them: the line rises by 4 rows.
// The wrists and the near edge share the points of the outer flanks and of the middle gap's near one.
TEST(LandmarkSearch, ThePartsOfNoGroupStayWhereTheFrameAndTheFingerLinePutThem) {
  DetectorModel model = test::LoadedModel(1);
  ASSERT_EQ(model.partCount, kMaxPartCount);
  for (int shape = 0; shape < kShapeCount; ++shape) {
    ShapeTemplate& left = model.templates[shape].front();
    // The thumb's base and gap, the finger line, the far side, the heels, the wrists and the near edge.
    left.points = {{{1, 17},
                    {3, 10},
                    {3, 0},
                    {3, 4},
                    {6, 4},
                    {12, 4},
                    {15, 4},
                    {21, 4},
                    {26, 4},
                    {26, 0},
                    {31, 10},
                    {30, 17},
                    {27, 27},
                    {0, 24},
                    {3, 4},
                    {26, 4},
                    {12, 4}}};
    left.bounds = {0, 0, 31, 27};
    left.centre = {15, 13};
  }
  // The frame reaches 1.3 of the way to the sides of the rectangle's box and 0.7 and 1.1 of the way to its
  // top and bottom: 41 by 28 cells, centred on (32, 27). Across, the scale is the limit 2 · 32 / (32 + 32);
  // down it is 27 / 27.
  ASSERT_EQ(MakeSearchArea({16, 10, 47, 39}, model).frame, (GridWindow{12, 14, 52, 41}));

  for (const bool corners : {false, true}) {
    SCOPED_TRACE(corners);
    DetectorModel tried = model;
    if (!corners) tried.cornerThresholds.fill(1000);  // No anchors.
    const auto [cells, placed] = PlaceOnRectangle(tried);

    const bool anchored = cells.Is(CellClass::kCloseGapCorner, *placed[kFirstGapNear]);
    ASSERT_EQ(anchored, corners);
    if (!anchored) {
      EXPECT_EQ(placed[kFirstGapNear], (PixelPosition{20, 14}));
    }
    EXPECT_EQ(placed[kNearWrist], (PixelPosition{20, 14}));
    EXPECT_EQ(placed[kFarWrist], (PixelPosition{43, 14}));
    EXPECT_EQ(placed[kNearEdge], (PixelPosition{29, 14}));
  }
}

// The ends of the finger line are merged only after the anchor search, which measures the shape as the line
// placed them. Here the line raises the edge of the little finger above all else: by its own estimate the
// shape is 50 rows tall, and 5 % of that reaches the top corners of the rectangle, 3 rows below the first
// gap; with the mean of both estimates the shape would be 46 rows tall, and reach 2 rows.
TEST(LandmarkSearch, TheAnchorSearchMeasuresTheShapeBeforeTheEndsOfTheFingerLineAreMerged) {
  DetectorModel model = test::LoadedModel(1);
  auto& points = model.templates[0].front().points;
  points[kFirstGapNear].x = 18;
  points[kLittleEdge].y = -17;
  const auto [cells, placed] = PlaceOnRectangle(model);

  // The anchors are the outer flanks of the first and the last gap.
  for (const HandPart flank : {kFirstGapNear, kLastGapFar}) {
    EXPECT_TRUE(cells.Is(CellClass::kCloseGapCorner, *placed[flank])) << flank;
    EXPECT_EQ(placed[flank]->y, 10) << flank;
  }
}

}  // namespace
}  // namespace kel
