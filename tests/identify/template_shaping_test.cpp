/*
 * Checks that the forecast of whether samples fit agrees with what shaping then does, for packed
 * points and for the two enrolment modes that reduce samples. The tests change the enrolment
 * settings of the fixture's module first, because both calls read their limits from there. Packed
 * cases probe point counts on either side of a limit; the others draw real features and then lower
 * the limit.
 */
#include "identify/template_shaping.h"

#include <gtest/gtest.h>

#include <vector>

#include "module/module_fixture.h"
#include "support/loose_points.h"
#include "support/synthetic_palm.h"

namespace kel::test {
namespace {

class TemplateShaping : public ModuleFixture {
 protected:
  /// Of the packed form, for `count` samples of so many loose points.
  bool PackedFit(size_t count, int points) {
    const std::vector<uint8_t> sample = LoosePoints(points);
    enrolment.compactPacking = 1;
    enrolment.templatesPerEnrolment = static_cast<uint32_t>(count);
    // All the views share one local buffer, so it has to outlive the call.
    return TemplatesFit(module, std::vector<ByteView>(count, sample));
  }

  uint32_t CodeOfShaping(std::span<const ByteView> samples) {
    return CodeOf([&] { ShapeTemplates(module, samples); });
  }

  EnrolmentState& enrolment = module.enrolment;
};

// A point packs to 29 bits, and shrinking takes two points from each sample.
TEST_F(TemplateShaping, PackedSamplesFitWhenShrinkingBringsThemWithinTheLimit) {
  enrolment.indexMode = 1;
  // Six points fewer save 6 × 29 = 174 bits, about 22 bytes, which takes 2351 to about 2329.
  EXPECT_TRUE(PackedFit(3, 212)) << "2351 bytes before shrinking";
  EXPECT_FALSE(PackedFit(3, 215)) << "2361 bytes after it";
  enrolment.indexMode = 2;
  EXPECT_TRUE(PackedFit(3, 270));
  EXPECT_FALSE(PackedFit(3, 280));
}

// Beside its index, each of a pair may take 913 bytes, or 971 with the large index: 248 or 264 points.
TEST_F(TemplateShaping, APackedPairLeavesRoomForItsIndex) {
  module.sensor.kind = 3;
  module.capture.enrolLineMapMode = 1;
  enrolment.indexMode = 1;
  EXPECT_TRUE(PackedFit(2, 245));
  EXPECT_FALSE(PackedFit(2, 255));
  enrolment.indexMode = 2;
  EXPECT_TRUE(PackedFit(2, 260));
  EXPECT_FALSE(PackedFit(2, 270));
  enrolment.indexMode = 0;
  // The same 270 points that were just refused fit once no index has to share the room.
  EXPECT_TRUE(PackedFit(2, 270));
}

TEST_F(TemplateShaping, SamplesThatNoReductionMakesSmallEnoughAreRefused) {
  const SyntheticPalm palm = MakePalm(1, 20);
  const Bytes first = Serialise(DrawFeatures(palm));
  const Bytes second = Serialise(DrawFeatures(palm, TypicalView(1)));
  const ByteView samples[] = {first, second};
  const struct {
    uint32_t mode;
    // A reference, so that writing through the const loop variable below still changes the
    // module's own limit.
    uint32_t& limit;
    uint32_t code;
  } cases[] = {{kZelEnrolModeCompact, enrolment.compactByteLimit, kZelErrorArgument},
               {kZelEnrolModeReduced, enrolment.reductionBudget, kZelErrorProcessing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    enrolment.mode = c.mode;
    EXPECT_TRUE(TemplatesFit(module, samples));
    EXPECT_EQ(CodeOfShaping(samples), kZelOk);
    // No samples at all is an error in both modes, even while the limits are generous.
    EXPECT_EQ(CodeOfShaping({}), kZelErrorProcessing);

    c.limit = 80;  // Less than the end points of 20 lines.
    EXPECT_FALSE(TemplatesFit(module, samples));
    // The forecast is false in both modes, but the error differs: a compact limit that cannot be
    // met counts as a bad argument, a reduction budget as failed processing.
    EXPECT_EQ(CodeOfShaping(samples), c.code);
  }
}

TEST_F(TemplateShaping, DamagedSamplesNeverFit) {
  std::vector<uint8_t> cut = LoosePoints(10);
  cut.pop_back();
  const std::vector<uint8_t> oversized(4096);
  enrolment.compactPacking = 1;
  EXPECT_FALSE(TemplatesFit(module, std::vector<ByteView>{cut}));
  enrolment.mode = kZelEnrolModeCompact;
  EXPECT_FALSE(TemplatesFit(module, std::vector<ByteView>{oversized}));
  // In compact mode the cut sample raises an error where the packed form answered false, so
  // callers must expect both.
  EXPECT_EQ(CodeOf([&] { TemplatesFit(module, std::vector<ByteView>{cut}); }), kZelErrorProcessing);
}

}  // namespace
}  // namespace kel::test
