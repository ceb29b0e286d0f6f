/*
 * Creates records, looks them up by handle and by pointer, and frees them, checking that a handle
 * leads to its own record or to none. Capture records are also read back through the pointer block
 * at the start of their data, both in place and from a plain byte copy. The layout tests at the
 * end compute the field offsets of a described structure. Leaks show as a difference between two
 * readings of the module block count, so each such test reads it before it creates anything.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "zel_companion.h"
#include "zel_companion_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the plane out, so that the bytes can be compared by value and outlive the record.
Bytes PlaneOf(const CaptBioDataPtrs& fields, size_t plane) {
  return {fields.planes[plane], fields.planes[plane] + fields.planeSizes[plane]};
}

TEST(CompanionRecords, BothInputFormsLeadToTheRecord) {
  BIRHandle handle = 0;
  ASSERT_EQ(Zel_CreateBIR("palm", 5, &handle), 0U);
  BIR* byHandle = nullptr;
  const InputBIR handleInput{kZelInputHandle, &handle};
  ASSERT_EQ(Zel_GetBIRPtr(&handleInput, &byHandle), 0U);
  // The 5 bytes of "palm" with its terminating null, and a header of 16.
  EXPECT_EQ(byHandle->length, 21U);
  EXPECT_STREQ(reinterpret_cast<char*>(byHandle->data), "palm");
  EXPECT_EQ(Zel_GetHandleFromBIR(byHandle), handle);

  BIR* found = nullptr;
  const InputBIR recordInput{kZelInputRecord, byHandle};
  EXPECT_EQ(Zel_GetBIRPtr(&recordInput, &found), 0U);
  EXPECT_EQ(found, byHandle);

  const InputBIR unknownForm{0, byHandle};
  EXPECT_EQ(Zel_GetBIRPtr(&unknownForm, &found), kZelCompanionBadArgument);
  // Not given out yet, and the record's address as a number.
  for (const BIRHandle bad : {BIRHandle{0}, handle + 1, BIRHandle{reinterpret_cast<uintptr_t>(byHandle)},
                              BIRHandle{reinterpret_cast<uintptr_t>(byHandle) | 1}}) {
    EXPECT_EQ(Zel_GetBIRFromHandle(bad, &found), kZelCompanionBadHandle);
    // The pointer held byHandle before the loop, so null shows that a failed lookup clears it.
    EXPECT_EQ(found, nullptr);
  }
  // A record that Zel_CreateBIR did not make has no handle, which is reported as 0.
  const BIR loose{};
  EXPECT_EQ(Zel_GetHandleFromBIR(&loose), 0U);
  EXPECT_EQ(Zel_GetHandleFromBIR(nullptr), 0U);
  Zel_FreeBIR(handle);
}

// Allocators hand out the same addresses again, and hosts keep old handles.
TEST(CompanionRecords, AFreedRecordsHandleIsDeadAndNeverNamesAnotherRecord) {
  const int64_t blocks = ZelTest_GetMemoryCounts().moduleBlocks;
  std::vector<BIRHandle> dead;
  for (int i = 0; i < 20; ++i) {
    BIRHandle handle = 0;
    ASSERT_EQ(Zel_CreateBIR("palm", 5, &handle), 0U);
    // Even rounds free through the handle; odd rounds free the two blocks directly, so the handle
    // has to die without Zel_FreeBIR being told.
    if (i % 2 == 0) {
      Zel_FreeBIR(handle);
    } else {
      // As K8WR6MAT frees a record.
      BIR* record = nullptr;
      ASSERT_EQ(Zel_GetBIRFromHandle(handle, &record), 0U);
      // The data goes first, since its pointer is read from the record.
      LLCSafeFree(record->data);
      LLCSafeFree(record);
    }
    // The handle is already dead in both kinds of round, so this call must do nothing.
    Zel_FreeBIR(handle);
    dead.push_back(handle);
  }
  BIRHandle live = 0;
  // Made after twenty frees, this record may well lie at an address that a dead handle once stood
  // for.
  ASSERT_EQ(Zel_CreateBIR("vein", 5, &live), 0U);
  BIR* record = nullptr;
  ASSERT_EQ(Zel_GetBIRFromHandle(live, &record), 0U);
  for (BIRHandle handle : dead) {
    EXPECT_NE(handle, live);
    // Starts out non-null, so that the check for null below proves something.
    BIR* found = record;
    EXPECT_EQ(Zel_GetBIRFromHandle(handle, &found), kZelCompanionBadHandle);
    EXPECT_EQ(found, nullptr);
    const InputBIR input{kZelInputHandle, &handle};
    EXPECT_EQ(Zel_GetBIRPtr(&input, &found), kZelCompanionBadHandle);
    // Must not free the live record; its text and handle are checked after the loop.
    Zel_FreeBIR(handle);
  }
  EXPECT_STREQ(reinterpret_cast<char*>(record->data), "vein");
  EXPECT_EQ(Zel_GetHandleFromBIR(record), live);
  Zel_FreeBIR(live);
  EXPECT_EQ(ZelTest_GetMemoryCounts().moduleBlocks, blocks);
}

TEST(CompanionRecords, ACaptureIsAPointerBlockAndSurvivesBeingCopiedByItsSizes) {
  const Bytes palm{1, 2, 3, 4, 5, 6};
  const Bytes spots{9, 8, 7, 6, 5, 4};
  // Planes that are not set below stay null, and the last capture value, 55, is looked for again
  // in the copy.
  ZelCapture capture{.width = 3, .height = 2, .valueA = 11, .valueB = 12, .captureValues = {0, 0, 0, 0, 55}};
  capture.planes[kZelPlanePalm] = palm.data();
  capture.planes[kZelPlaneSecondDistance] = spots.data();
  BIRHandle handle = 0;
  BIR* record = nullptr;
  ASSERT_EQ(Zel_CreateCaptureBIR(&capture, &handle), 0U);
  ASSERT_EQ(Zel_GetBIRFromHandle(handle, &record), 0U);

  CaptBioDataPtrs direct;
  // The data is a plain byte pointer, so the block is copied out instead of being read through a
  // cast.
  std::memcpy(&direct, record->data, sizeof direct);
  EXPECT_EQ(PlaneOf(direct, kZelPlanePalm), palm);
  EXPECT_EQ(direct.planes[kZelPlaneAmbient], nullptr);
  *direct.result = 2;

  // Everything in the data besides the planes takes 110 bytes. The U makes the sum run in unsigned
  // 32-bit arithmetic.
  const uint32_t size = std::accumulate(direct.planeSizes, direct.planeSizes + kZelPlaneCount, 110U);
  ASSERT_EQ(record->length, size + kZelBirHeaderSize);
  // Copied before the free. Pointers saved inside the copy still refer to the old record, so the
  // fields must be worked out anew from the copy's own address.
  Bytes copy(record->data, record->data + size);
  Zel_FreeBIR(handle);

  CaptBioDataPtrs fields;
  ASSERT_EQ(Zel_GetCaptBioDataPtrs(copy.data(), &fields, 0), 0U);
  // The result 2 was written through direct.result, so finding it here shows that this pointer led
  // into the record's own data.
  EXPECT_EQ((std::array{*fields.width, *fields.height, *fields.valueA, *fields.valueB, *fields.result,
                        fields.captureValues[4]}),
            (std::array<uint16_t, 6>{3, 2, 11, 12, 2, 55}));
  EXPECT_EQ(PlaneOf(fields, kZelPlanePalm), palm);
  EXPECT_EQ(PlaneOf(fields, kZelPlaneSecondDistance), spots);

  // Zero-filled bytes of the right size are still not a capture.
  Bytes other(size);
  EXPECT_EQ(Zel_GetCaptBioDataPtrs(other.data(), &fields, 0), kZelCompanionBadCapture);
}

TEST(CompanionRecords, RefusedMemoryLeavesNothingBehind) {
  const int64_t blocks = ZelTest_GetMemoryCounts().moduleBlocks;
  const ZelCapture capture{};
  // Refusing request 2 leaves the first block already allocated; it has to be released, or the
  // block count at the end would differ.
  for (const int request : {1, 2}) {
    BIRHandle handle = 1;
    ZelTest_RefuseAllocation(request);
    EXPECT_EQ(Zel_CreateCaptureBIR(&capture, &handle), kZelCompanionNoMemory);
    // Armed again, because the call above used up the refusal.
    ZelTest_RefuseAllocation(request);
    EXPECT_EQ(Zel_CreateBIR("x", 1, &handle), kZelCompanionNoMemory);
    EXPECT_EQ(handle, 0U);
  }
  EXPECT_EQ(ZelTest_GetMemoryCounts().moduleBlocks, blocks);
}

TEST(CompanionLayouts, CountsComeFromEarlierFields) {
  // Each entry gives an element size, a count, and the index of the field that holds the count
  // when the count is -1. Field 1 starts at byte 1 and holds 3, so field 2 starts at 1 + 2 = 3,
  // field 3 at 3 + 4 * 3 = 15, and the end is 15 + 2 * 3 = 21.
  constexpr LLCStructInfo kLayout[] = {{1, 1, 0}, {2, 1, 0}, {4, -1, 1}, {2, -1, 1}};
  Bytes data(21);
  data[1] = 3;
  uint32_t size = 0;
  // The first two fields have fixed counts, so their size needs no data; with all four, the null
  // data makes the call fail.
  EXPECT_TRUE(LLCGetBytesByStructInfo(nullptr, kLayout, 2, &size));
  EXPECT_EQ(size, 3U);
  EXPECT_FALSE(LLCGetBytesByStructInfo(nullptr, kLayout, 4, &size));

  uint8_t* pointers[4];
  uint8_t* cursor = data.data();
  ASSERT_TRUE(LLCGetPtrsByStructInfo(pointers, &cursor, kLayout, 4));
  EXPECT_EQ(pointers[2] - data.data(), 3);
  EXPECT_EQ(pointers[3] - data.data(), 15);
  EXPECT_EQ(cursor - data.data(), 21);

  // Field 0 takes its count from field 1, which has no known place yet when field 0 is measured.
  constexpr LLCStructInfo kCountComesLater[] = {{4, -1, 1}, {2, 1, 0}};
  EXPECT_FALSE(LLCGetBytesByStructInfo(data.data(), kCountComesLater, 2, &size));
}

}  // namespace
