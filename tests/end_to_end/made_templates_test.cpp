// The records that `kZelEnrolMakeTemplates` makes, as a host stores them: the bytes of their data, header
// included, and what they count as samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/enrolment.h"
#include "host/records.h"

namespace kel::test {
namespace {

using example::Record;

/// The record data's header, and a block id and a block size per block.
size_t FramingOf(size_t blocks) { return 8 + 6 * blocks; }

size_t TemplateBytes(const Record& record) {
  size_t total = 0;
  for (const example::ByteSpan block : record.Blocks()) total += block.size();
  return total;
}

uint32_t UsableSamples(ZelModule module, const Record& record) {
  uint32_t count = 0xDEADBEEF;
  uint32_t size = sizeof count;
  EXPECT_EQ(ZelMatch_GetBIRInfo(module, kZelInfoUsableSamples, record.Get(), &count, &size), kZelOk);
  return count;
}

TEST(MadeTemplates, AreStoredWithTheirFramingWithinTheirLimits) {
  const struct {
    uint32_t mode;
    uint32_t packing;
    uint32_t templatesPerEnrolment;
    size_t blocks;
    size_t templateLimit;  ///< 0: none.
    size_t dataLimit;      ///< What the guide tells a host to make room for.
  } cases[] = {
      {kZelEnrolModePlain, 0, 3, 3, 0, 4028},
      {kZelEnrolModePlain, 0, 2, 2, 0, 4028},
      {kZelEnrolModePlain, 0, 4, 4, 0, 4028},
      {kZelEnrolModePlain, 1, 3, 3, 2338, 2364},
      {kZelEnrolModeCompact, 0, 3, 1, 960, 974},
      {kZelEnrolModeCompact, 1, 3, 1, kZelPackedCompactLimit, 846},
      {kZelEnrolModeReduced, 0, 3, 3, 2000, 2026},
      {kZelEnrolModeReduced, 0, 2, 2, 2000, 2020},
  };
  const palm::Palm hand(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", packing " << c.packing << ", templates "
                                    << c.templatesPerEnrolment);
    const Host host;
    ZelMatch_SetFlags(host, kZelFlagEnrolMode, c.mode);
    ZelMatch_SetFlags(host, kZelFlagCompactPacking, c.packing);
    ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, c.templatesPerEnrolment);
    example::Enrolment enrolment(host);
    for (uint64_t seed = 1; seed < 12 && !enrolment.Finished(); ++seed)
      enrolment.Present(CaptureOf(hand, seed));
    ASSERT_TRUE(enrolment.Finished());
    const example::EnrolledPalm made = enrolment.MakeTemplates();

    const Record& templates = made.templates;
    ASSERT_EQ(templates.Blocks().size(), c.blocks);
    const size_t stored = templates.Data().size();
    EXPECT_EQ(stored, FramingOf(c.blocks) + TemplateBytes(templates));
    EXPECT_EQ(templates.Get()->length, kZelBirHeaderSize + stored);
    if (c.templateLimit != 0) {
      EXPECT_LE(stored, c.templateLimit + FramingOf(c.blocks));
    }
    EXPECT_LE(stored, c.dataLimit);
    if (c.mode == kZelEnrolModeCompact) {
      EXPECT_EQ(made.descriptors.Data().size(), FramingOf(1) + kZelCardVectorSize);
    }

    // Only the run's own record counts as enrolled; a record of the shaped templates counts its blocks,
    // one fewer once it holds as many as an enrolment keeps.
    EXPECT_EQ(UsableSamples(host, enrolment.Samples()), c.templatesPerEnrolment);
    const uint32_t expected =
        c.blocks == c.templatesPerEnrolment ? c.templatesPerEnrolment - 1 : static_cast<uint32_t>(c.blocks);
    EXPECT_EQ(UsableSamples(host, templates), expected);
    EXPECT_EQ(UsableSamples(host, Record::FromData(host, templates.Data())), expected);
  }
}

// The limits hold for the samples that a finished record keeps. One that is not finished gives templates of
// all the samples that it holds, and plain ones, as they are, outgrow the plain record's limit.
TEST(MadeTemplates, OfAnUnfinishedPlainRecordAreAllItsSamplesBeyondTheLimit) {
  const palm::Palm hand(1);
  for (const uint32_t templatesPerEnrolment : {8U, 0xFFFFFFFFU}) {
    SCOPED_TRACE(templatesPerEnrolment);
    const Host host;
    ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, templatesPerEnrolment);
    example::Enrolment enrolment(host);
    // The record finishes only once enough of its samples agree and fit; until then it takes every sample
    // that matches its first.
    size_t held = 0;
    for (uint64_t seed = 1; seed < 40 && held < std::min<size_t>(templatesPerEnrolment, kZelMaxBlocks);
         ++seed) {
      enrolment.Present(CaptureOf(hand, seed));
      held = enrolment.Samples().Blocks().size();
    }
    ASSERT_EQ(held, std::min<size_t>(templatesPerEnrolment, kZelMaxBlocks));
    ASSERT_FALSE(enrolment.Finished());

    BIR* made = nullptr;
    ASSERT_EQ(
        ZelMatch_CreateTemplateSub(host, kZelEnrolMakeTemplates, enrolment.Samples().Get(), &made, nullptr),
        kZelOk);
    const Record templates(host, made);
    EXPECT_EQ(templates.Blocks().size(), held);
    EXPECT_EQ(templates.Data().size(), FramingOf(held) + TemplateBytes(templates));
    EXPECT_GT(templates.Data().size(), 4028U);
  }
}

}  // namespace
}  // namespace kel::test
