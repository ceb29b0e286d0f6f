/*
 * Checks how the module parses, rewrites, empties and releases records, and how it opens captures.
 * A record is a header plus data; the module keeps a work record beside it, found by the address
 * of that data, so rewriting or freeing the data has to keep the two in step. The tests build
 * records from raw bytes, open them as views and change them through the module's calls. `CodeOf`
 * turns a failure into its code, where 0 means success, and the fixture checks at the end that no
 * memory is left.
 */
#include "module/records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "module/capture_record.h"
#include "module/module_fixture.h"
#include "module/process_run.h"
#include "module/record_commands.h"
#include "module/record_info.h"

namespace kel::test {
namespace {

using Data = std::vector<uint8_t>;

// `length` includes the header, but `data` points past it: a new record of length 24 has 8 bytes
// of data.
Data DataOf(const BIR& record) { return {record.data, record.data + record.length - kZelBirHeaderSize}; }

// A record of `count` empty blocks, with header value 5.
Data EmptyBlocks(uint8_t count) {
  Data data{'P', 0, 1, 0, 5, 0, count, 0};
  // The zeros added are valid blocks: a four-byte id and a two-byte size for each, all 0, and no
  // content.
  data.resize(data.size() + kBlockOverhead * count);
  return data;
}

// Two blocks, {1, 2, 3} with id 7 and {4} with id 9.
const Data kTwoBlocks{'P', 0, 1, 0, 5, 0, 2, 0, 7, 0, 0, 0, 9, 0, 0, 0, 3, 0, 1, 0, 1, 2, 3, 4};

class Records : public ModuleFixture {
 protected:
  // Ties the record to an owner that frees it through the module, as the fixture's memory check
  // requires.
  OwnedBIR Adopt(BIRHandle handle) { return OwnedBIR(&GetBIRFromHandle(module, handle), {&module}); }

  // Malformed bytes are turned into a record too, so a refusal in these tests comes from the
  // module's parsing.
  OwnedBIR RecordOf(const Data& data) {
    BIRHandle handle = 0;
    Zel_CreateBIR(data.data(), static_cast<uint32_t>(data.size()), &handle);
    return Adopt(handle);
  }

  OwnedBIR CaptureOf(uint16_t width, uint16_t height) {
    const Data pixels(size_t{width} * height);
    // Just the first plane gets pixels; the others stay null, which leaves the ambient plane
    // empty.
    const ZelCapture capture{.width = width, .height = height, .planes = {pixels.data()}};
    BIRHandle handle = 0;
    Zel_CreateCaptureBIR(&capture, &handle);
    return Adopt(handle);
  }
};

TEST_F(Records, ANewRecordIsEmptyAndArmed) {
  EXPECT_EQ(module.layout.capturedHeaderSize, 110U);
  const OwnedBIR record = CreateOutputBIR(module);
  EXPECT_EQ(record->length, 24U);
  EXPECT_EQ(DataOf(*record), (Data{'P', 0, 1, 0, 0xFF, 0xFF, 0, 0}));
  EXPECT_TRUE(OpenBIRView(module, *record).work->capturePending);
  // The temporary record lives until the whole expression ends, so its work record can still be
  // read here.
  EXPECT_FALSE(OpenBIRView(module, *RecordOf(kTwoBlocks)).work->capturePending);
}

TEST_F(Records, EveryTruncationAndATwentyFirstBlockAreRefused) {
  // Tries the lengths 1 to 23; the whole record has 24 bytes.
  for (auto end = kTwoBlocks.begin() + 1; end != kTwoBlocks.end(); ++end) {
    EXPECT_EQ(CodeOf([&] { ParseBIRBlocks(module, *RecordOf({kTwoBlocks.begin(), end})); }), 70U);
  }
  for (const uint8_t count : Data{20, 21}) {
    Data data{'P', 0, 1, 0, 0, 0, count, 0};
    // Both records are complete, with 128 and 134 bytes, so the second is refused for its block
    // count and not for missing data.
    data.resize(8 + 6 * count);
    EXPECT_EQ(CodeOf([&] { ParseBIRBlocks(module, *RecordOf(data)); }), count == 20 ? 0U : 70U);
  }
}

TEST_F(Records, OnlyDataThatBeginsAsARecordIsParsed) {
  const struct {
    size_t offset;
    uint8_t value;
    // The first row writes the byte that is already there, which shows that the unchanged data
    // parses.
    uint32_t code;
  } kChanges[] = {{0, 'P', 0}, {0, 'C', 70}, {0, 0, 70}, {2, 0, 70}, {2, 2, 70}, {3, 1, 70}};
  for (const auto& change : kChanges) {
    Data data = kTwoBlocks;
    data[change.offset] = change.value;
    EXPECT_EQ(CodeOf([&] { ParseBIRBlocks(module, *RecordOf(data)); }), change.code) << change.offset;
  }
  const OwnedBIR capture = CaptureOf(4, 3);
  EXPECT_EQ(CodeOf([&] { ParseBIRBlocks(module, *capture); }), 70U);
}

TEST_F(Records, BlocksAreAppendedAndReorderedWhileTheWorkRecordFollows) {
  const OwnedBIR record = RecordOf(kTwoBlocks);
  BIRView view = OpenBIRView(module, *record);
  EXPECT_EQ(view.HeaderValue(), 5);
  view.work->selectedCount = 42;

  // The new block is a piece of the record's own data, so the rewrite must copy it before the old
  // data goes. It becomes block 2, with id 0.
  AppendBlocks(module, view, std::array<ByteView, 1>{view.blocks[0].first(2)});
  // The indices give the new order as well: block 2, {1, 2}, comes first, then block 1, {4}, and
  // the block with id 7 is dropped.
  KeepBlocks(module, view, std::array<size_t, 2>{2, 1});
  EXPECT_EQ(DataOf(*record), (Data{'P', 0, 1, 0, 5, 0, 2, 0, 0, 0, 0, 0, 9, 0, 0, 0, 2, 0, 1, 0, 1, 2, 4}));
  ReplaceBlocks(module, view, {});
  EXPECT_EQ(DataOf(*record), (Data{'P', 0, 1, 0, 5, 0, 0, 0}));
  EXPECT_EQ(OpenBIRView(module, *record).work->selectedCount, 42U);
  // The work record moved along with the data; a second one would mean that a rewrite had left the
  // old entry behind.
  EXPECT_EQ(module.workRecords.entries.size(), 1U);
}

TEST_F(Records, AFailedRewriteLeavesTheRecordAsItWas) {
  const OwnedBIR record = RecordOf(kTwoBlocks);
  BIRView view = OpenBIRView(module, *record);
  // One byte more than a block's 16-bit size can state.
  const Data huge(65536);
  EXPECT_EQ(CodeOf([&] { AppendBlocks(module, view, std::array<ByteView, 1>{huge}); }), 70U);
  // Two blocks and 19 more make 21, one above the limit.
  EXPECT_EQ(CodeOf([&] { AppendBlocks(module, view, std::array<ByteView, 19>{}); }), 70U);
  // The rewrite allocates more than once, and failing at either request must leave record and work
  // record untouched.
  for (const int request : {1, 2}) {
    const RefusedAllocation refused(request);
    EXPECT_EQ(CodeOf([&] { AppendBlocks(module, view, std::array<ByteView, 1>{}); }), 2U);
    LLCErrorInfo detail;
    ASSERT_TRUE(LLCError_TakeErrorInfo(kCompanionHandle, &detail));
    // The 30 bytes asked for are the 24 of the record and 6 for one more empty block.
    EXPECT_EQ(std::tuple(detail.function, detail.point, detail.values[0]), std::tuple(14, 1, 30U));
  }
  EXPECT_EQ(DataOf(*record), kTwoBlocks);
  EXPECT_EQ(FindBIRWorkRecord(module, record->data), view.work);
}

TEST_F(Records, ACreationWithoutMemoryKeepsTheOtherWorkRecords) {
  const OwnedBIR first = CreateOutputBIR(module);
  const struct {
    uint32_t code;
    int function;
    int point;
  } kRefusals[] = {{kZelCompanionNoMemory, 0, 0}, {2, 41, 1}, {2, 8, 1}, {2, 8, 2}};
  int request = 0;
  for (const auto& expected : kRefusals) {
    const RefusedAllocation refused(++request);
    EXPECT_EQ(CodeOf([&] { CreateOutputBIR(module); }), expected.code);
    // Starts zeroed, so a refusal that leaves no detail reads as function 0, point 0, as the first
    // row expects.
    LLCErrorInfo detail{};
    LLCError_TakeErrorInfo(kCompanionHandle, &detail);
    EXPECT_EQ(std::tuple(detail.function, detail.point), std::tuple(expected.function, expected.point));
    EXPECT_NE(FindBIRWorkRecord(module, first->data), nullptr);
  }
}

TEST_F(Records, TheUsableSampleCountKeepsTheBestProgressOfTheRunsRecordOnly) {
  const auto usable = [&](const OwnedBIR& record) {
    uint32_t count = 0;
    uint32_t size = sizeof count;
    EXPECT_EQ(GetRecordItem(module, kZelInfoUsableSamples, *record, &count, &size), kZelOk);
    return count;
  };
  const OwnedBIR five = RecordOf(EmptyBlocks(5));
  BIRView view = OpenBIRView(module, *five);
  BIRWorkRecord& work = *view.work;
  work.selectedCount = 3;
  EXPECT_EQ(usable(five), 3U);
  EXPECT_EQ(usable(RecordOf(EmptyBlocks(1))), 1U) << "before the run has a record";

  EXPECT_EQ(CodeOf([&] { RequireRunEnrolmentRecord(module, work, true); }), kZelOk);
  work.selectedCount = 2;
  EXPECT_EQ(usable(five), 2U) << "the last template is not made yet";
  work.selectedCount = 3;
  EXPECT_EQ(usable(five), 3U);
  EXPECT_EQ(usable(RecordOf(EmptyBlocks(1))), 1U) << "another record";
  const std::array<size_t, 1> first{0};
  KeepBlocks(module, view, first);
  // Cut to one block, the run's record still reports 3, where another record of one block reports
  // 1.
  EXPECT_EQ(usable(five), 3U);
}

// The host frees one record behind the module's back, and keeps one that the companion library never made.
TEST_F(Records, OnlyTheWorkRecordsOfFreedRecordsAreForgotten) {
  const OwnedBIR kept = RecordOf(kTwoBlocks);
  OwnedBIR freed = RecordOf(kTwoBlocks);
  // Saved now, since the record cannot be read once it is freed. It serves as a key for the lookup
  // and is not followed.
  const uint8_t* const freedKey = freed->data;
  Data hostData = kTwoBlocks;
  BIR hostMade{.length = static_cast<uint32_t>(kZelBirHeaderSize + hostData.size()), .data = hostData.data()};
  for (BIR* record : {kept.get(), freed.get(), &hostMade}) OpenBIRView(module, *record);

  // `release` makes the owner give the record up first; otherwise it would be freed a second time
  // at the end of the test.
  Zel_FreeBIR(Zel_GetHandleFromBIR(freed.release()));
  ForgetFreedRecords(module);
  EXPECT_NE(FindBIRWorkRecord(module, kept->data), nullptr);
  EXPECT_EQ(FindBIRWorkRecord(module, freedKey), nullptr);
  EXPECT_NE(FindBIRWorkRecord(module, hostMade.data), nullptr);
  // No owner frees this record, so its work record has to be released by hand.
  ReleaseBIRWorkRecord(module, hostMade.data);
}

TEST_F(Records, AnEmptiedRecordKeepsItsSizeButNoBlock) {
  const OwnedBIR record = RecordOf(EmptyBlocks(3));
  BIRWorkRecord& work = *OpenBIRView(module, *record).work;
  work.status = BIRStatus::Retry(kZelGuidanceMoveCloser);
  work.selectedCount = 3;
  const BIRHandle handle = Zel_GetHandleFromBIR(record.get());
  EXPECT_EQ(CodeOf([&] { DropBIRWorkRecord(module, &handle); }), kZelOk);

  Data expected = EmptyBlocks(3);
  // Just bytes 4 to 7 change: the header value becomes 0xFFFF and the count 0. The 18 bytes of the
  // three blocks stay, so the length remains 26.
  std::ranges::copy(Data{0xFF, 0xFF, 0, 0}, expected.begin() + 4);
  EXPECT_EQ(DataOf(*record), expected);
  // The work record is reset in place, so the reference taken before the call still holds.
  EXPECT_EQ(work.status, BIRStatus{});
  EXPECT_EQ(work.selectedCount, 0U);
  EXPECT_EQ(OpenBIRView(module, *record).blockCount, 0U);
}

// Even a capture whose first field pointer happens to read as the header of an empty record.
TEST_F(Records, ACaptureIsNeverEmptied) {
  const OwnedBIR capture = CaptureOf(4, 3);
  CaptBioDataPtrs fields{};
  std::memcpy(&fields, capture->data, sizeof fields);
  const uintptr_t header = 0x0000'FFFF'0001'0050;  // 'P', 0, 1, 65535, no blocks
  // The companion library knows a capture by the distance from its data to its tag.
  const uintptr_t distance = reinterpret_cast<uintptr_t>(fields.tag) -
                             reinterpret_cast<uintptr_t>(fields.planes[kZelPlaneCount - 1]);
  fields.tag = reinterpret_cast<uint8_t*>(header);
  fields.planes[kZelPlaneCount - 1] = reinterpret_cast<uint8_t*>(header - distance);
  std::memcpy(capture->data, &fields, sizeof fields);
  const Data data = DataOf(*capture);
  // Proves that the disguise works: the capture now parses as an empty record, so the refusal
  // below must come from recognising it as a capture.
  ASSERT_EQ(ParseBIRBlocks(module, *capture).blockCount, 0U);
  const BIRHandle handle = Zel_GetHandleFromBIR(capture.get());
  EXPECT_EQ(CodeOf([&] { DropBIRWorkRecord(module, &handle); }), 70U);
  EXPECT_EQ(DataOf(*capture), data);
}

TEST_F(Records, TheOutputOfACaptureShowsIt) {
  const OwnedBIR input = CaptureOf(4, 3);
  input->purpose = 6;
  const CaptBioDataPtrs capture = OpenCapture(module, *input);
  *capture.result = 2;
  BIRHandle handle = 0;
  const BIRView output = PrepareProcessOutput(module, *input, capture, &handle);
  const OwnedBIR record = Adopt(handle);
  EXPECT_EQ(record->purpose, 6);
  EXPECT_EQ(output.HeaderValue(), 2);
  // The output refers to the capture's own pixels without copying them, so the input must outlive
  // its use.
  EXPECT_EQ(output.work->image.pixels, capture.planes[kZelPlanePalm]);
  // The handle is no longer 0, so the existing output is used again instead of a new one.
  EXPECT_EQ(PrepareProcessOutput(module, *input, capture, &handle).work, output.work);
  EXPECT_EQ(CodeOf([&] { PrepareProcessOutput(module, *input, capture, nullptr); }), 70U);
}

TEST_F(Records, OnlyAWholePlaneOfTheRightSizeReachesTheEngine) {
  // Has as many pixels as a right-sized capture, 307200, but with the sides swapped, so comparing
  // byte counts alone would let it through.
  const OwnedBIR small = CaptureOf(480, 640);
  EXPECT_EQ(CodeOf([&] { EnginePlane(module, OpenCapture(module, *small), kZelPlanePalm); }), 70U);

  const OwnedBIR record = CaptureOf(640, 480);
  const CaptBioDataPtrs capture = OpenCapture(module, *record);
  EXPECT_EQ(EnginePlane(module, capture, kZelPlanePalm).GetSize(), kCaptureSize);
  EXPECT_TRUE(EnginePlane(module, capture, kZelPlaneAmbient).Empty());
  // `planeSizes` points into the record, so this changes the stated size to 307199 although
  // `capture` itself is const.
  --capture.planeSizes[kZelPlanePalm];
  EXPECT_EQ(CodeOf([&] { EnginePlane(module, capture, kZelPlanePalm); }), 70U);

  EXPECT_EQ(CodeOf([&] { OpenCapture(module, *RecordOf(kTwoBlocks)); }), 70U);
  EXPECT_EQ(CodeOf([&] { OpenCapture(module, *RecordOf(Data(300, 'P'))); }), kZelCompanionBadCapture);
}

TEST_F(Records, ACaptureMustHoldThePlanesThatItStates) {
  const OwnedBIR whole = CaptureOf(4, 3);
  const Data data = DataOf(*whole);
  EXPECT_EQ(CodeOf([&] { OpenCapture(module, *RecordOf(data)); }), 0U);
  for (auto end = data.begin() + 1; end != data.end(); ++end) {
    EXPECT_EQ(CodeOf([&] { OpenCapture(module, *RecordOf(Data(data.begin(), end))); }), 70U);
  }

  // The record then states one byte more than it holds, for a plane that it was made without.
  OpenCapture(module, *whole).planeSizes[kZelPlaneAmbient] = 1;
  EXPECT_EQ(CodeOf([&] { OpenCapture(module, *whole); }), 70U);
}

}  // namespace
}  // namespace kel::test
