#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/enrolment.h"
#include "host/matching.h"
#include "host/probe.h"
#include "host/unpacking.h"
#include "support/loose_points.h"

namespace kel::test {
namespace {

using example::ByteSpan;
using example::Record;
using Block = std::vector<uint8_t>;

const palm::Palm& Owner() {
  static const palm::Palm kHand(1);
  return kHand;
}

size_t TotalSize(const Record& record) {
  size_t total = 0;
  for (const ByteSpan block : record.Blocks()) total += block.size();
  return total;
}

// The flags stay with the module, so this comes before the enrolment or the Shape call that they
// govern. It returns void because the ASSERT macros need that.
void SetShape(ZelModule module, uint32_t mode, uint32_t packing) {
  ASSERT_EQ(ZelMatch_SetFlags(module, kZelFlagEnrolMode, mode), kZelOk);
  ASSERT_EQ(ZelMatch_SetFlags(module, kZelFlagCompactPacking, packing), kZelOk);
}

example::EnrolledPalm EnrolOwner(ZelModule module) {
  example::Enrolment enrolment(module);
  // Uses seeds 1 to 8 at most and stops as soon as the enrolment is finished. ExpectOnlyTheOwner
  // probes with 20 to 22, so it repeats no enrolled pose.
  for (uint64_t seed = 1; seed < 9 && !enrolment.Finished(); ++seed)
    enrolment.Present(CaptureOf(Owner(), seed));
  EXPECT_TRUE(enrolment.Finished());
  return enrolment.MakeTemplates();
}

// Needs an open verification run. A refused probe is reported separately, or it could pass for the
// correct rejection of a stranger.
bool Verifies(ZelModule module, const Record& templates, const palm::Palm& hand, uint64_t seed) {
  const Record probe = example::ProcessProbe(module, CaptureOf(hand, seed));
  EXPECT_TRUE(probe.Accepted());
  return example::Verify(module, probe, templates).matched;
}

void ExpectOnlyTheOwner(ZelModule module, const Record& templates) {
  const example::Run run(module, kZelProcessVerify);
  // Owner and stranger are shown in the same pose for each seed, so the pose cannot explain the
  // different answers.
  for (uint64_t seed = 20; seed < 23; ++seed) {
    EXPECT_TRUE(Verifies(module, templates, Owner(), seed)) << seed;
    EXPECT_FALSE(Verifies(module, templates, palm::Palm(seed), seed)) << seed;
  }
}

TEST(CompactTemplates, FitACardAndStillTellTheirOwner) {
  for (const auto& [cardLayout, packing, limit] : {std::tuple{0, 0, 960U}, {2, 0, 956U}, {0, 1, 832U}}) {
    SCOPED_TRACE(limit);
    ModuleSettings settings = example::MakeExampleSettings();
    settings.cardLayout = cardLayout;
    Host host(kZelSensorPlain, settings);
    SetShape(host, kZelEnrolModeCompact, packing);
    const auto [templates, descriptors] = EnrolOwner(host);

    ASSERT_EQ(templates.Blocks().size(), 1U);
    const ByteSpan stored = templates.Blocks()[0];
    EXPECT_LE(stored.size(), limit);
    EXPECT_EQ(stored[5], packing);
    EXPECT_EQ(TotalSize(descriptors), 64U);
    // Read before the verifications below, whose run adds logs of its own behind that of the
    // enrolment.
    EXPECT_EQ(host.matchLogs.back().packaging.entryCounts[0], 4);
    ExpectOnlyTheOwner(host, example::UnpackCompactTemplate(host, templates));
  }
}

TEST(CompactTemplates, AnEnrolmentOfOneIsRefusedBeforeItStarts) {
  Host host;
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  const auto begin = [&](uint32_t mode, uint32_t templates, int32_t process) {
    ZelMatch_SetFlags(host, kZelFlagEnrolMode, mode);
    ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, templates);
    return ZelMatch_BeginProcess(host, process);
  };
  ASSERT_EQ(begin(kZelEnrolModeCompact, 1, kZelProcessEnrol), kZelErrorProcessing);
  EXPECT_EQ(host.traces.front().find(" , a compact enrolment needs two templates or more\n"), 7U);
  EXPECT_EQ(begin(kZelEnrolModeCompact, 0, kZelProcessEnrol), kZelErrorProcessing);
  EXPECT_TRUE(host.TakeErrorDetails().empty());

  // Nothing is done: the verification begun before goes on, and its logs reach the host at its end.
  ASSERT_EQ(begin(kZelEnrolModeCompact, 1, kZelProcessVerify), kZelOk);
  EXPECT_TRUE(example::ProcessProbe(host, CaptureOf(Owner(), 1)).Accepted());
  ASSERT_EQ(begin(kZelEnrolModeCompact, 1, kZelProcessEnrol), kZelErrorProcessing);
  ASSERT_EQ(ZelMatch_EndProcess(host), kZelOk);
  // A single log shows that the refused beginnings neither closed this run nor left logs of their
  // own.
  ASSERT_EQ(host.matchLogs.size(), 1U);
  EXPECT_EQ(std::string_view(host.matchLogs[0].tag, 2), "VM");

  // The minimum of two holds for compact mode and enrolment together: with another mode or a
  // verification, 1 is allowed.
  EXPECT_EQ(begin(kZelEnrolModeCompact, 1, kZelProcessVerify), kZelOk);
  EXPECT_EQ(begin(kZelEnrolModeCompact, 2, kZelProcessEnrol), kZelOk);
  EXPECT_EQ(begin(kZelEnrolModePlain, 1, kZelProcessEnrol), kZelOk);
  EXPECT_EQ(begin(kZelEnrolModeReduced, 1, kZelProcessEnrol), kZelOk);
  EXPECT_EQ(ZelMatch_EndProcess(host), kZelOk);
}

TEST(CompactTemplates, PackedPlainOnesFitTheirLimitAndStillTellTheirOwner) {
  Host host;
  SetShape(host, kZelEnrolModePlain, 1);
  const Record packed = EnrolOwner(host).templates;
  EXPECT_EQ(packed.Blocks().size(), 3U);
  EXPECT_LE(TotalSize(packed), 2338U);
  ExpectOnlyTheOwner(host, example::UnpackTemplates(host, packed));
}

TEST(CompactTemplates, ReducedOnesFitTheirBudget) {
  Host host;
  SetShape(host, kZelEnrolModeReduced, 0);
  const Record reduced = EnrolOwner(host).templates;
  EXPECT_EQ(reduced.Blocks().size(), 3U);
  EXPECT_LE(TotalSize(reduced), 2000U);
}

// Hands samples straight to the step that makes templates, without captures. The result is
// replaced on failure too, so no templates of an earlier call linger in it.
uint32_t Shape(const Host& host, const std::vector<Block>& samples, Record& result) {
  const Record record = Record::FromBlocks(host, std::vector<ByteSpan>(samples.begin(), samples.end()));
  BIR* templates = nullptr;
  const uint32_t code =
      ZelMatch_CreateTemplateSub(host, kZelEnrolMakeTemplates, record.Get(), &templates, nullptr);
  result = Record(host, templates);
  return code;
}

// Stand-in samples: loose points stay as many points, however coarsely the lines are drawn. None of the
// rendered palms that we tried has a sample that its share cannot hold.
TEST(CompactTemplates, AReducedSampleBeyondItsShareFailsWithTheDetailOfTheReduction) {
  Host host;
  SetShape(host, kZelEnrolModeReduced, 0);
  const Block rich = LoosePoints(300);
  Record reduced(host);
  ASSERT_EQ(Shape(host, {rich}, reduced), kZelOk);
  // Alone, the sample may use the whole budget of 2000 bytes, and what it yields is larger than
  // 2000 / 3 = 666. Beside two more samples only a third is left for it, however small the others
  // are.
  EXPECT_GT(TotalSize(reduced), 2000U / 3);
  EXPECT_TRUE(host.TakeErrorDetails().empty());

  ASSERT_EQ(Shape(host, {rich, LoosePoints(10), LoosePoints(10)}, reduced), kZelErrorProcessing);
  EXPECT_EQ(reduced.Get(), nullptr);
  const std::vector<LLCErrorInfo> details = host.TakeErrorDetails();
  ASSERT_EQ(details.size(), 1U);
  EXPECT_EQ(details[0].level, 3U);
  EXPECT_EQ(details[0].code, kZelErrorInternal);
  EXPECT_EQ(details[0].category, 768U);
  EXPECT_EQ(details[0].origin, 1U);
  EXPECT_EQ(details[0].function, 45U) << "the reduction";
  EXPECT_EQ(details[0].values[0], 0x48410000U | 259) << "not possible: no try met the share";
  EXPECT_EQ(details[0].values[1] >> 16, 45U);
}

TEST(CompactTemplates, PackingShrinksFromTheLastTemplateUntilAllFit) {
  Host host;
  SetShape(host, kZelEnrolModePlain, 1);
  const auto chainCounts = [&](const std::vector<Block>& samples) {
    Record packed(host);
    std::vector<int> counts;
    // An empty list stands for a refusal. Otherwise the counts come from byte 6 of each packed
    // block, where a loose point counts as one.
    if (Shape(host, samples, packed) != kZelOk) return counts;
    for (const ByteSpan block : packed.Blocks()) counts.push_back(block[6]);
    return counts;
  };
  // 211 points pack to 780 bytes, 209 to 772.
  const Block sample = LoosePoints(211);
  EXPECT_EQ(chainCounts({sample, sample}), (std::vector{211, 211}));
  // Three samples need 3 * 780 = 2340 bytes, two more than the limit of 2338. Cutting the last one
  // to 209 points gives 780 + 780 + 772 = 2332, and the first two stay whole.
  EXPECT_EQ(chainCounts({sample, sample, sample}), (std::vector{211, 211, 209}));
  EXPECT_EQ(chainCounts({sample, sample, sample, sample}), std::vector<int>());

  // The module refuses what does not fit; no engine step failed, so the error store holds nothing.
  Record tooMany(host);
  EXPECT_EQ(Shape(host, {sample, sample, sample, sample}, tooMany), kZelErrorProcessing);
  EXPECT_TRUE(host.TakeErrorDetails().empty());
}

TEST(CompactTemplates, APackedPairOfABeamSensorGainsItsIndex) {
  Host plainHost;
  const Record enrolled = EnrolOwner(plainHost).templates;
  const ByteSpan first = enrolled.Blocks().at(0);
  const Block sample(first.begin(), first.end());

  for (const auto& [indexMode, pageSize] : {std::pair{0U, 0U}, {1U, 256U}, {2U, 534U}}) {
    Host host(kZelSensorBeams);
    SetShape(host, kZelEnrolModePlain, 1);
    ZelMatch_SetFlags(host, kZelFlagTemplatesPerEnrolment, 2);
    ZelMatch_SetFlags(host, kZelFlagEnrolLineMapMode, 1);
    ZelMatch_SetFlags(host, kZelFlagEnrolIndexMode, indexMode);
    Record packed(host);
    ASSERT_EQ(Shape(host, {sample, sample}, packed), kZelOk);
    // Each unpacked template is its sample plus one index page: a sample of 700 bytes in mode 1
    // would give 2 * (700 + 256) = 1912. Mode 0 adds nothing.
    EXPECT_EQ(TotalSize(example::UnpackTemplates(host, packed)), 2 * (sample.size() + pageSize));
  }
}

TEST(CompactTemplates, ABatchHasOneHeaderAndAtMostFourTemplates) {
  Host host;
  SetShape(host, kZelEnrolModePlain, 1);
  const std::vector<Block> samples{LoosePoints(1), LoosePoints(2)};
  Record packed(host);
  ASSERT_EQ(Shape(host, samples, packed), kZelOk);

  Block input{7, 8, 9};
  Block expected = input;
  Block output(2 * kZelUnpackedBatchEntrySize);
  ZelUnpackBatch batch{.packedSizes = {},
                       .headerLength = 3,
                       .count = 2,
                       .packed = nullptr,
                       .unpackedSizes = {},
                       .unpacked = output.data()};
  for (size_t i = 0; i < 2; ++i) {
    const ByteSpan block = packed.Blocks().at(i);
    batch.packedSizes[i] = static_cast<int32_t>(block.size());
    input.insert(input.end(), block.begin(), block.end());
    expected.insert(expected.end(), samples[i].begin(), samples[i].end());
  }
  // Set only after the loop, since the insertions may have moved the input to another address.
  batch.packed = input.data();
  const auto unpack = [&] {
    return ZelMatch_ProcessSub(host, kZelCommandUnpackBatch, &batch, nullptr, nullptr);
  };
  ASSERT_EQ(unpack(), kZelOk);
  // The header is written once and counted in the first size, so the two sizes add up to the whole
  // output.
  EXPECT_EQ(batch.unpackedSizes[0], 3 + std::ssize(samples[0]));
  output.resize(batch.unpackedSizes[0] + batch.unpackedSizes[1]);
  EXPECT_EQ(output, expected);

  // Growing back within the capacity of the first allocation keeps the address that the batch
  // holds valid.
  output.resize(2 * kZelUnpackedBatchEntrySize);
  --batch.packedSizes[1];
  EXPECT_EQ(unpack(), kZelErrorProcessing);
  batch.count = 5;
  EXPECT_EQ(unpack(), kZelErrorArgument);
}

TEST(CompactTemplates, UnpackingClearsTheFlagByteAndRespectsTheBuffer) {
  Host host;
  // An empty variant page with the flag byte 6, and an empty line page.
  Block stored{'H',  'B', 12, 0x80, 2,    6,  16, 0,  12, 0, 0, 0, 0, 0, 16,
               0x20, 2,   0,  0x18, 0x80, 16, 0,  12, 0,  0, 0, 0, 0, 0, 0};
  // The command takes the input size in the place of a pointer, hence the cast of a number.
  const auto unpack = [&](size_t size, ZelUnpackBuffer& buffer) {
    return ZelMatch_ProcessSub(host, kZelCommandUnpackCompact, reinterpret_cast<void*>(size), stored.data(),
                               &buffer);
  };
  // An empty buffer makes the module allocate the output, which is copied here and then released
  // with HVfree.
  ZelUnpackBuffer allocated{};
  ASSERT_EQ(unpack(stored.size(), allocated), kZelOk);
  Block plain(allocated.bytes, allocated.bytes + allocated.size);
  HVfree(allocated.bytes);
  Block expected = stored;
  expected[5] = 0;
  EXPECT_EQ(plain, expected);

  // A buffer that the caller provides is not replaced by an allocation: one byte too few and the
  // call fails.
  ZelUnpackBuffer small{allocated.size - 1, plain.data()};
  EXPECT_EQ(unpack(stored.size(), small), ZEL_UNPACK_FAILED);
  EXPECT_EQ(unpack(15, small), ZEL_UNPACK_FAILED);
}

TEST(CompactTemplates, DescriptorsBelongToTheLastComparisonOfARun) {
  Host host;
  SetShape(host, kZelEnrolModeCompact, 0);
  const Record templates = EnrolOwner(host).templates;
  std::array<uint8_t, kZelDescriptorSize> density{};
  std::array<uint8_t, kZelDescriptorSize> weights{};
  int32_t size = 0;
  const auto make = [&] {
    return ZelMatch_ProcessSub(host, kZelCommandMakeDescriptors, &size, density.data(), nullptr);
  };
  // The size goes in as the room in the array and comes back as the bytes used: 63 is refused,
  // while 100 is accepted and returns 64.
  const auto getWeights = [&](int32_t room) {
    size = room;
    return ZelMatch_ProcessSub(host, kZelCommandGetDescriptorWeights, &size, weights.data(), nullptr);
  };
  {
    const example::Run run(host, kZelProcessVerify);
    // No comparison has been made in this run, so there are no descriptors yet, although the host
    // has finished an enrolment.
    EXPECT_EQ(make(), kZelErrorProcessing);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(getWeights(64), kZelErrorProcessing);

    ASSERT_TRUE(Verifies(host, templates, Owner(), 20));
    ASSERT_EQ(make(), kZelOk);
    EXPECT_EQ(getWeights(63), kZelErrorArgument);
    ASSERT_EQ(getWeights(100), kZelOk);
    EXPECT_EQ(size, 64);
  }
  EXPECT_EQ(std::ranges::max(density), 255);
  EXPECT_EQ(std::ranges::min(weights), 8);
  EXPECT_GE(std::ranges::max(weights), 24);
  // The log reaches the host when the run ends, so the scope above has to close first.
  const auto& logged = host.matchLogs.back().comparison.descriptors;
  EXPECT_TRUE(std::ranges::equal(logged[0], density) && std::ranges::equal(logged[1], weights));

  // A new run starts without the descriptors of the one before.
  const example::Run next(host, kZelProcessVerify);
  EXPECT_EQ(getWeights(64), kZelErrorProcessing);
}

}  // namespace
}  // namespace kel::test
