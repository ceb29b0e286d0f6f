// The C host that the guide shows: from stored data, it makes the records that the example host makes, and
// the library finds their palms in them.
#include "end_to_end/c_host.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/enrolment.h"
#include "host/index_mode.h"
#include "host/matching.h"
#include "host/probe.h"
#include "host/unpacking.h"
#include "support/beam_sensor.h"

namespace kel::test {
namespace {

using example::Record;
using Bytes = std::vector<uint8_t>;

Bytes CopyData(const Record& record) { return {record.Data().begin(), record.Data().end()}; }

/// The record that a function of the C host made; none for the handle 0.
Record Adopt(ZelModule module, BIRHandle handle) {
  BIR* record = nullptr;
  if (handle != 0) {
    EXPECT_EQ(Zel_GetBIRFromHandle(handle, &record), kZelOk);
  }
  return Record(module, record);
}

using Unpack = uint32_t (*)(ZelModule, const uint8_t*, size_t, BIRHandle*);

/// What the C host makes of the stored data. The data must be whole, and of the shape that it unpacks; with
/// the header of its first template's first page overwritten, `unpack` must answer `damagedTemplate`.
Record UnpackInC(ZelModule module, Unpack unpack, const Bytes& stored, uint32_t damagedTemplate) {
  BIRHandle handle = 0;
  for (const size_t cut : {size_t{1}, stored.size()}) {
    EXPECT_EQ(unpack(module, stored.data(), stored.size() - cut, &handle), kZelErrorArgument) << cut;
    EXPECT_EQ(handle, 0U);
  }
  Bytes damaged = stored;
  uint16_t count = 0;
  std::memcpy(&count, damaged.data() + 6, sizeof count);
  const size_t firstTemplate = 8 + 6 * size_t{count};
  damaged.at(firstTemplate + 2) = damaged.at(firstTemplate + 3) = 0xFF;
  EXPECT_EQ(unpack(module, damaged.data(), damaged.size(), &handle), damagedTemplate);
  EXPECT_EQ(handle, 0U);
  EXPECT_EQ(unpack(module, stored.data(), stored.size(), &handle), kZelOk);
  return Adopt(module, handle);
}

TEST(CHost, MakesARecordOfTemplatesAsTheLibraryDoes) {
  const Host host;
  const uint8_t templates[] = {0xA1, 0xA2, 0xA3, 0xB1, 0xB2};
  const int32_t sizes[] = {3, 2};
  // 'P', the byte order, the version, "new" and two blocks; their ids; their sizes; the blocks.
  const bool little = std::endian::native == std::endian::little;
  Bytes expected = little ? Bytes{'P', 0, 1, 0, 0xFF, 0xFF, 2, 0} : Bytes{'P', 1, 0, 1, 0xFF, 0xFF, 0, 2};
  expected.resize(expected.size() + 2 * 4);
  const Bytes blockSizes = little ? Bytes{3, 0, 2, 0} : Bytes{0, 3, 0, 2};
  expected.insert(expected.end(), blockSizes.begin(), blockSizes.end());
  expected.insert(expected.end(), std::begin(templates), std::end(templates));

  BIRHandle handle = 0;
  ASSERT_EQ(MakeTemplateRecord(templates, sizes, 2, &handle), kZelOk);
  const Record made = Adopt(host, handle);
  EXPECT_EQ(CopyData(made), expected);
  EXPECT_EQ(made.Blocks().size(), 2U);
}

TEST(CHost, UnpacksAStoredIndexGalleryThatIndexModeSearches) {
  const Host host(kZelSensorBeams);
  ASSERT_EQ(host.SetParameter(kZelParamCameraCalibration, RenderedCalibration()), kZelOk);
  example::EnableIndexMode(host);
  std::vector<Record> gallery;
  std::vector<Record> probes;
  for (int i = 0; i < 3; ++i) {
    const palm::Palm hand(20 + i);
    const Record stored = example::Enrol(host, CapturesOf(hand, 10 * i, 4)).value();
    ASSERT_EQ(stored.Blocks().size(), size_t{kZelIndexedTemplates});
    gallery.push_back(UnpackInC(host, UnpackStoredTemplates, CopyData(stored), kZelErrorProcessing));
    EXPECT_EQ(CopyData(gallery.back()), CopyData(example::UnpackTemplates(host, stored)));

    const example::Run run(host, kZelProcessIdentify);
    probes.push_back(example::ProcessProbe(host, CaptureOf(hand, 100 + i)));
  }

  const example::Run run(host, kZelProcessIdentify);
  for (size_t owner = 0; owner < gallery.size(); ++owner) {
    const example::Identification found =
        example::Identify(host, probes[owner], gallery, {.useIndex = true, .capacity = 0});
    ASSERT_EQ(found.hits.size(), 1U) << owner;
    EXPECT_EQ(found.hits[0].position, owner);
  }
}

TEST(CHost, UnpacksAStoredCompactTemplateThatVerifiesItsOwnerOnly) {
  for (const uint32_t packing : {0U, 1U}) {
    SCOPED_TRACE(packing);
    const Host host;
    ZelMatch_SetFlags(host, kZelFlagEnrolMode, kZelEnrolModeCompact);
    ZelMatch_SetFlags(host, kZelFlagCompactPacking, packing);
    const palm::Palm owner(1);
    const Record stored = example::Enrol(host, CapturesOf(owner, 1, 8)).value();
    ASSERT_EQ(stored.Blocks().at(0)[5], packing) << "the flag byte marks a packed template";
    const Record unpacked = UnpackInC(host, UnpackStoredCompactTemplate, CopyData(stored), ZEL_UNPACK_FAILED);
    EXPECT_EQ(CopyData(unpacked), CopyData(example::UnpackCompactTemplate(host, stored)));

    const example::Run run(host, kZelProcessVerify);
    for (const int palm : {1, 2, 3}) {
      const Record probe = example::ProcessProbe(host, CaptureOf(palm::Palm(palm), 30));
      ASSERT_TRUE(probe.Accepted());
      EXPECT_EQ(example::Verify(host, probe, unpacked).matched, palm == 1) << palm;
    }
  }
}

}  // namespace
}  // namespace kel::test
