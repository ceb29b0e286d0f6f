/*
 * Patches single words in a copy of a built-in model and checks that the loader refuses what is
 * not allowed and finds each value where the layout puts it. Models that do load are also run on
 * one rendered scene, where finding no hand is a valid outcome but an error is not. The offsets
 * below hold for 14 parts only, so the patched copies all come from model 0.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

#include "detector_scene.h"

namespace kel {
namespace {

using test::LoadedModel;
using test::StoredModel;

// Offsets in model 0, which has 14 parts.
constexpr size_t kBands = 44 + 8 * 14;
// The radii take 8 bytes per part, so everything after them moves with the part count. For 14
// parts the flag is at 240, the templates at 244, the grids at 4276 and the bank at 4308.
constexpr size_t kKernelFlag = 128 + 8 * 14;
constexpr size_t kTemplates = 132 + 8 * 14;
constexpr size_t kGrids = 132 + 296 * 14;
constexpr size_t kBank = 164 + 296 * 14;

Bytes CopyOfModel() { return {StoredModel(0).begin(), StoredModel(0).end()}; }

// Words are stored with the lowest byte first. Negative numbers arrive in two's complement, and
// `at` throws if an offset lies beyond the model.
void Put(Bytes& model, size_t offset, uint32_t word) {
  for (size_t i = 0; i < 4; ++i) model.at(offset + i) = static_cast<uint8_t>(word >> (8 * i));
}

// The upper half of a stored double sits 4 bytes after its start. Replacing it alone is enough to
// change the magnitude or make a NaN; the old lower half stays.
uint32_t HighWord(double value) { return static_cast<uint32_t>(std::bit_cast<uint64_t>(value) >> 32); }

Outcome<Detection> Detect(ByteView model) {
  static const test::DetectorScene scene(palm::Palm(1));
  ErrorRecord error;
  auto detection = RunModelDetector({true, true}, scene.Images(), model, error);
  // A refused model and a scene without a hand both give an empty outcome. Neither may count as a
  // failure or leave an error behind.
  EXPECT_FALSE(detection.Failed() || error.set);
  return detection;
}

TEST(DetectorModel, TheBuiltInModelsHaveTheirFixedValues) {
  // The header's 4308 bytes, a 4-byte marker and 9 · 14 · 8 = 1008 kernel records of 204 bytes add
  // up to 209944. With 17 parts the same sum gives 5196 + 4 + 1224 · 204 = 254896.
  EXPECT_EQ(StoredModel(0).size(), 209944U);
  EXPECT_EQ(StoredModel(1).size(), 254896U);
  EXPECT_FALSE(GetDetectorModel(2));

  const DetectorModel lenient = LoadedModel(0);
  EXPECT_EQ(lenient.partCount, 14);
  EXPECT_EQ(lenient.gradientThresholds, (std::array{75, 70, 70, 75}));
  EXPECT_EQ(lenient.searchRadii[9], (Size{3, 1}));
  EXPECT_EQ(lenient.topBand.outer, 0.7);
  EXPECT_EQ(lenient.Template(0, ThumbSide::kLeft).points[2], (PixelPosition{17, 16}));
  EXPECT_EQ(lenient.Template(0, ThumbSide::kRight).points[0], (PixelPosition{55, 39}));

  const DetectorModel strict = LoadedModel(1);
  EXPECT_EQ(strict.type, DetectorModelType::kStrict);
  EXPECT_EQ(strict.borderDistanceThreshold, 12);
  EXPECT_EQ(strict.searchRadii[16], (Size{1, 1}));
  EXPECT_EQ(strict.rightBand.outer, 1.3);
}

TEST(DetectorModel, KernelsAreStoredByShapePartAndSlot) {
  Bytes stored = CopyOfModel();
  const size_t record = (4 * 14 + 5) * 8 + 7;  // The last slot: second side, second pair, gradient.
  // Record 495 starts 4 + 495 · 204 = 100984 bytes into the bank. Another 8 bytes skip its two
  // size words, and 40 more reach coefficient 10.
  Put(stored, kBank + 4 + record * 204 + 8 + 4 * 10, std::bit_cast<uint32_t>(42.0F));
  EXPECT_EQ(LoadDetectorModel(stored).value().Kernels(4, 5, ThumbSide::kRight)[1].gradient[10], 42.0F);
}

TEST(DetectorModel, AThumbBaseThatSticksOutCountsByHalfForTheCentre) {
  Bytes stored = CopyOfModel();
  for (size_t point = 0; point < 2 * 14; ++point) Put(stored, kTemplates + 8 * point, point % 2 ? 20 : 40);
  // The other points span columns 20 to 40. The left base at 8 sticks out by 12 and counts as 14;
  // the right one at 52 counts as 46.
  Put(stored, kTemplates, 8);
  Put(stored, kTemplates + 8 * 14, 52);
  const DetectorModel model = LoadDetectorModel(stored).value();
  EXPECT_EQ(model.Template(0, ThumbSide::kLeft).centre.x, (14 + 40) / 2);
  EXPECT_EQ(model.Template(0, ThumbSide::kRight).centre.x, (20 + 46) / 2);
}

TEST(DetectorModel, RefusesEveryValueThatIsNotAllowed) {
  const struct {
    const char* what;
    size_t offset;
    uint32_t word;
  } cases[] = {
      {"type", 0, 2},
      {"part count", 4, 15},
      {"more parts than there are bytes for", 4, 17},
      {"ambient flag", 8, 2},
      {"radius", 44, 5},
      {"negative radius", 48, ~0U},
      {"band", kBands + 4, HighWord(2.5)},
      {"band that is no number", kBands + 60, HighWord(std::numeric_limits<double>::quiet_NaN())},
      {"kernel pairs", kBands + 64, 3},
      {"thumb reach", kBands + 72, HighWord(1.5)},
      {"kernel flag", kKernelFlag, 2},
      {"template point", kTemplates, 0x7FFFFFFF},
      {"no columns", kGrids, 0},
      {"too many rows", kGrids + 20, 97},
      {"even window", kGrids + 8, 8},
      {"large window", kGrids + 28, 17},
      {"marker", kBank, 50},
      {"kernel columns", kBank + 8 + 204, std::bit_cast<uint32_t>(8.0F)},
      {"coefficient", kBank + 12, std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity())},
  };
  for (const auto& c : cases) {
    // A fresh copy per case keeps the refusals apart.
    Bytes stored = CopyOfModel();
    Put(stored, c.offset, c.word);
    EXPECT_FALSE(LoadDetectorModel(stored)) << c.what;
  }
}

TEST(DetectorModel, RefusesAModelOfAnotherSizeThanItsLayout) {
  const ByteView whole = StoredModel(0);
  for (const size_t size : {size_t{0}, size_t{7}, kBands + 3, kGrids, kBank, kBank + 4, whole.size() - 1}) {
    // The copy is exactly as long as the cut model, so a read past its end leaves the allocation
    // and a sanitizer can see it.
    const std::vector<uint8_t> exact(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size));
    EXPECT_FALSE(Detect(exact)) << size;
  }

  Bytes longer = CopyOfModel();
  longer.push_back(0);
  EXPECT_FALSE(LoadDetectorModel(longer));
  // Without kernels, the bank that follows is bytes too many.
  Bytes bankWithoutFlag = CopyOfModel();
  Put(bankWithoutFlag, kKernelFlag, 0);
  EXPECT_FALSE(LoadDetectorModel(bankWithoutFlag));
  // Cut off right before the bank, the model is complete again; one byte less is refused too.
  bankWithoutFlag.resize(kBank);
  EXPECT_TRUE(LoadDetectorModel(bankWithoutFlag));
  bankWithoutFlag.resize(kBank - 1);
  EXPECT_FALSE(LoadDetectorModel(bankWithoutFlag));
}

TEST(DetectorModel, AModelWithoutKernelsOrWithAFlatShapeLoadsButDetectsNothing) {
  Bytes bare = CopyOfModel();
  // The unchanged model must find the hand, or the empty results below would prove nothing.
  ASSERT_TRUE(Detect(bare));
  Put(bare, kKernelFlag, 0);
  bare.resize(kBank);

  Bytes flat = CopyOfModel();
  // Gives all 14 points of one template the same y, so that it has no height.
  for (size_t part = 0; part < 14; ++part) Put(flat, kTemplates + 8 * (5 * 14 + part) + 4, 20);

  for (const Bytes* stored : {&bare, &flat}) {
    EXPECT_TRUE(LoadDetectorModel(*stored));
    EXPECT_FALSE(Detect(*stored));
  }
}

// For the sanitizers.
TEST(DetectorModel, OddButAllowedValuesAreSafe) {
  test::Random random(3);
  int detections = 0;
  for (int round = 0; round < 40; ++round) {
    Bytes stored = CopyOfModel();
    for (int i = 0; i < 30; ++i) {
      const int reach = random.Chance(0.2) ? 32767 : 70;
      Put(stored, kTemplates + 4 * random.Int(0, 9 * 2 * 14 * 2 - 1), random.Int(-reach, reach));
    }
    Put(stored, 12 + 4 * random.Int(0, 7), random.Int(-5, 300));
    Put(stored, kBands + 8 * random.Int(0, 7) + 4, HighWord(random.Real(0, 1.9)));
    // Windows stay odd and at most 15, and grid sides between 1 and 96, so that the loader still
    // accepts them.
    for (size_t i = 0; i < 2; ++i) Put(stored, kGrids + 8 + 4 * i, 2 * random.Int(0, 7) + 1);
    for (const size_t side : {kGrids, kGrids + 4, kGrids + 16, kGrids + 20}) {
      if (random.Chance(0.3)) Put(stored, side, random.Int(1, 96));
    }
    for (int i = 0; i < 200; ++i) {
      // As a float this word is 2^127: finite and so allowed, but the sum of two is already
      // infinite.
      Put(stored, kBank + 12 + 204 * random.Int(0, 1007) + 4 * random.Int(0, 48), 0x7F000000);
    }
    detections += Detect(stored) ? 1 : 0;
  }
  // A refused model would merely detect nothing. Asking for more than half of the rounds shows
  // that the odd values reach the detector's arithmetic.
  EXPECT_GT(detections, 20);
}

}  // namespace
}  // namespace kel
