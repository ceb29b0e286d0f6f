// The companion library's records, as far as the host and the library both look into them.
#pragma once

#include "zel_base.h"

/// Names a record. The companion library converts between handles and `BIR` pointers; 0 is no record.
typedef uint64_t BIRHandle;

/// A biometric information record: a capture, a processed capture, an enrolment or a set of templates.
///
/// The data of a record that the library creates is, in the host's byte order: the byte 'P', a byte that is 1
/// on a big-endian host, the u16 1, a u16 header value (65535 when new, later the result of the image
/// checks), the u16 block count (at most 20), a u32 id per block, a u16 size per block, then the blocks end
/// to end. To store a record, keep its header and its `length - kZelBirHeaderSize` bytes of data.
///
/// A module keeps what it learns of a record under the address of its data: the status and the image of its
/// last capture, and what an enrolment has found of its samples. Verification and identification read the
/// templates afresh at every call, so between calls a host may rewrite the data of a probe or of stored
/// templates in place; the status and image stay those of the record's last capture. The data of the record
/// that an enrolment run fills must not change until the run ends: the module ranks its samples by
/// comparisons that it made as they came. A `BIR` that the host builds itself, which the companion library
/// gave no handle, keeps nothing from one call to the next: the module forgets it as the call returns, so
/// that it costs no memory afterwards, its status reads `kZelStatusNotRated`, its image is 0 by 0, and once
/// it has been given to an enrolment run, the run's next call refuses it as another record.
///
/// A copy of the `BIR` of a record that has a handle (`BIR copy = *record;`) is that record while the record
/// lives and its data stays where it is: the module reads and rates the copy as the record, keeps what it
/// learns for the record, and hands out the record's handle for it. Only where a sample may be added is the
/// copy refused, with `kZelErrorArgument` and before anything changes, since adding one moves the data and
/// would leave the record itself with freed data: as the enrolment record of `kZelEnrolCompleteCapture` while
/// `kZelFlagHostCompletesCapture` is on, and of `ZelMatch_CreateTemplate` while it is off. The module tells a
/// copy only of a record that it keeps something of, and takes any other for a `BIR` that the host built; so
/// give the record itself wherever a sample may be added.
typedef struct BIR {
  uint32_t length;  ///< `kZelBirHeaderSize` plus the size of the data.
  uint8_t reserved4[7];
  uint8_t purpose;  ///< Set by the sensor side; the library passes it from a capture to its output record.
  uint8_t reserved12[4];
  uint8_t* data;  ///< From `LLCMAlloc`, like the record itself.
} BIR;

ZEL_ASSERT_SIZE(BIR, 24);
ZEL_ASSERT_OFFSET(BIR, purpose, 11);
ZEL_ASSERT_OFFSET(BIR, data, 16);

enum ZEL_U32 {
  kZelBirHeaderSize = 16,  ///< What `BIR::length` counts besides the data.
  kZelMaxBlocks = 20,      ///< A record with more blocks is refused.
};

/// The argument through which a record is passed in; the companion library resolves it.
typedef struct InputBIR {
  uint8_t form;        ///< Says what `record` points to; the values are the companion library's.
  const void* record;  ///< Null, or a pointer to a 32-bit word of 0, stands for "no record".
} InputBIR;

ZEL_ASSERT_SIZE(InputBIR, 16);
ZEL_ASSERT_OFFSET(InputBIR, record, 8);

/// The image planes of a capture, each 8 bits per pixel in row order.
enum ZEL_U32 {
  kZelPlanePalm = 0,            ///< The illuminated palm.
  kZelPlaneCheckFirst = 1,      ///< First image of the pair that the image checks compare.
  kZelPlaneCheckSecond = 2,     ///< Second image of that pair.
  kZelPlaneAmbient = 3,         ///< The scene without illumination.
  kZelPlaneDistance = 4,        ///< The spots of the light beams (sensor kinds 3 and above).
  kZelPlaneSecondDistance = 5,  ///< A later image of the spots, to tell whether the hand has moved.
  kZelPlaneCount = 7,
};

/// Length of `CaptBioDataPtrs::captureValues`.
enum ZEL_U32 { kZelCaptureValueCount = 7 };

/// Pointers to the fields of a capture. The data of a capture record begins with this block, and
/// `Zel_GetCaptBioDataPtrs` makes one for any copy of a capture.
typedef struct CaptBioDataPtrs {
  uint8_t* tag;
  uint8_t* bigEndian;
  uint16_t* version;
  uint16_t* width;        ///< Of every plane, in pixels.
  uint16_t* height;       ///< Of every plane, in pixels.
  uint16_t* valueB;       ///< A sensor value that is only logged.
  uint16_t* valueA;       ///< A sensor value that is logged and read back as `kZelFlagLastCaptureValue`.
  uint16_t* replaceMark;  ///< Nonzero in a kept copy that the next marked copy may replace.
  uint16_t* result;       ///< Written by the image checks: 0 passed, nonzero flagged.
  /// Sensor readings. Elements 0, 1 and 4 are hand distances in millimetres for the distance checks;
  /// the intensity-ratio check reads elements 1 and 2 as the levels of its two images.
  uint16_t* captureValues;
  uint32_t* planeSizes;   ///< Bytes in each plane; 0 when the plane is absent.
  uint32_t* sensorWords;  ///< 13 words of the sensor side; the first receives the check distance mode.
  uint8_t* planes[kZelPlaneCount];
} CaptBioDataPtrs;

ZEL_ASSERT_SIZE(CaptBioDataPtrs, 152);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, width, 24);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, height, 32);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, valueB, 40);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, valueA, 48);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, replaceMark, 56);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, result, 64);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, captureValues, 72);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, planeSizes, 80);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, sensorWords, 88);
ZEL_ASSERT_OFFSET(CaptBioDataPtrs, planes, 96);
