// The commands of `ZelMatch_ProcessSub` and `ZelMatch_CreateTemplateSub`, and the items of
// `ZelMatch_GetBIRInfo`.
//
// Each command lists its arguments in order; those that it does not list are ignored. A null pointer is
// `kZelErrorArgument` unless the comment allows it.
#pragma once

#include "zel_base.h"

/// Commands of `ZelMatch_ProcessSub`: records, logs and the abort request.
enum ZEL_U32 {
  /// Accepted, and without effect.
  kZelCommandReservedA = 513,
  kZelCommandReservedB = 517,

  /// (`CandidateResult**` or null, the number of entries cast to a pointer) Frees the result list of an
  /// identification.
  kZelCommandReleaseResults = 519,

  /// Hands both logs to the callback in the middle of a run, and starts the history afresh.
  kZelCommandDeliverLogs = 520,

  /// (`const BIRHandle*`) Lets an enrolment record take its next capture. The record's status becomes
  /// "rejected, move closer", and the engine counts the captures of a template from the start.
  kZelCommandRearmRecord = 523,

  /// (`BIR*` or null) Drops the copies of captures that are kept with a record.
  kZelCommandReleaseRawCaptures = 1281,

  /// (`const BIRHandle*`) Leaves a record without blocks, status and image. A handle of 0 is accepted, and
  /// changes nothing. Any other handle, in an enrolment run, first has the engine discard its captures and
  /// its template, even when the record is then refused. A capture is no such record: it is refused with
  /// `kZelErrorArgument` and left as it was.
  kZelCommandEmptyRecord = 1282,

  /// (`const BIRHandle*`, `const int32_t* keep` or null) Makes the module forget a record, and frees the
  /// record unless `*keep` is nonzero. A handle of 0 is accepted. The handle of a freed record is dead: this
  /// and every other call refuse it with the companion library's code, as they do an unknown handle.
  kZelCommandReleaseRecord = 1283,

  /// (`const int32_t* size`, the template's bytes, `BIR** record` or null) Makes a record whose one block is
  /// a copy of the template. The record is the host's.
  kZelCommandPackTemplate = 1284,

  /// Stops identifications, from the next candidate on, until the request is cleared. These two may be sent
  /// from another thread while the module is in use.
  kZelCommandRequestAbort = 1537,
  kZelCommandClearAbort = 1538,
};

/// Commands of `ZelMatch_ProcessSub` for compact and packed templates.
enum ZEL_U32 {
  /// (`int32_t* length`, `uint8_t[kZelDescriptorSize]`) After a comparison: the density of the reference's
  /// lines, as they lie on the other template. Without one, the length is -1 and the result
  /// `kZelErrorProcessing`.
  kZelCommandMakeDescriptors = 514,

  /// (`int32_t* size`, in and out, and a buffer of that size) The weights that go with the descriptor last
  /// made in this run.
  kZelCommandGetDescriptorWeights = 518,

  /// (the size itself in place of a pointer, the template's bytes, `ZelUnpackBuffer*`) Turns the stored
  /// template of a compact enrolment, packed or not, into one that can be matched. It takes the template
  /// alone, the one block of the stored data without the header in front, and writes the template alone: to
  /// match it, make a record whose one block it is. Returns `ZEL_UNPACK_FAILED` for damaged data or too small
  /// a buffer.
  kZelCommandUnpackCompact = 521,

  /// (`ZelUnpackBatch*`) The same for the packed templates of a plain enrolment. Give it the blocks of the
  /// stored data alone, end to end as they lie behind its header, with their sizes, and a `headerLength` of
  /// 0. It writes the unpacked templates end to end: to search them, make a record of them with a header of
  /// its own that gives `unpackedSizes` (docs/host-guide.md shows one in C). Given the stored header as well,
  /// it copies that header, with the packed sizes, in front of them. Damaged data is `kZelErrorProcessing`.
  kZelCommandUnpackBatch = 522,
};

/// What `kZelCommandUnpackCompact` answers for damaged data or too small a buffer. A macro, because C keeps
/// enum constants within the range of `int`.
#define ZEL_UNPACK_FAILED 0xFFFFFFFFU

enum ZEL_U32 {
  /// With `kZelFlagCompactPacking`, the most bytes of a compact template: its room on a card, less that of
  /// two descriptors. A larger one is packed.
  kZelPackedCompactLimit = 832,

  kZelUnpackedCompactSize = 2048,     ///< Enough for any template of `kZelCommandUnpackCompact`.
  kZelUnpackedBatchEntrySize = 4096,  ///< The most that `kZelCommandUnpackBatch` writes per template.
};

enum { kZelMaxBatchTemplates = 4 };

typedef struct ZelUnpackBuffer {
  int32_t size;  ///< In: that of the buffer. Out: that of the template.
  /// Null has the library allocate `kZelUnpackedCompactSize` bytes, which the host frees with `HVfree`.
  uint8_t* bytes;
} ZelUnpackBuffer;

typedef struct ZelUnpackBatch {
  int32_t packedSizes[kZelMaxBatchTemplates];  ///< Without the header.
  int32_t headerLength;   ///< Bytes of the host's in front of the first template, copied as they are.
  int32_t count;          ///< More than `kZelMaxBatchTemplates` is `kZelErrorArgument`.
  const uint8_t* packed;  ///< The `headerLength` bytes, then the templates, end to end.
  int32_t unpackedSizes[kZelMaxBatchTemplates];  ///< Out; the first includes the `headerLength` bytes.
  uint8_t* unpacked;  ///< Room for `count` × `kZelUnpackedBatchEntrySize` bytes, filled end to end.
} ZelUnpackBatch;

ZEL_ASSERT_SIZE(ZelUnpackBuffer, 16);
ZEL_ASSERT_OFFSET(ZelUnpackBuffer, bytes, 8);
ZEL_ASSERT_SIZE(ZelUnpackBatch, 56);
ZEL_ASSERT_OFFSET(ZelUnpackBatch, headerLength, 16);
ZEL_ASSERT_OFFSET(ZelUnpackBatch, count, 20);
ZEL_ASSERT_OFFSET(ZelUnpackBatch, packed, 24);
ZEL_ASSERT_OFFSET(ZelUnpackBatch, unpackedSizes, 32);
ZEL_ASSERT_OFFSET(ZelUnpackBatch, unpacked, 48);

/// Commands of `ZelMatch_ProcessSub` with which the host runs the image checks on the capture that was rated
/// last. All take (`const BIRHandle* capture`, `int32_t* result`), and answer with a `kZelCheckResult`.
///
/// Except for the last, they check nothing unless both `kZelFlagCaptureChecks` and `kZelFlagHostRunsChecks`
/// are set. A verdict also goes into the capture's result word, and the measurements into the `ProcessLog`.
/// A plane that is shorter than what is read is `kZelErrorArgument`, a check that cannot run
/// `kZelErrorProcessing`.
enum ZEL_U32 {
  /// The checks that the capture calls can run themselves: the intensity ratio and, after
  /// `kZelCommandCheckIntensityRatio` has been used, ring, centre score and moments.
  kZelCommandCheckCapture = 1285,

  /// Comes before the next three: notes the capture's size, and blacks out the first image of the pair
  /// around its centre, in the host's record.
  kZelCommandPrepareChecks = 1286,
  kZelCommandCheckIntensityRatio = 1287,
  /// Leaves the result as it is when the capture has both images of the pair.
  kZelCommandCheckHasImagePair = 1288,
  /// Spectrum, ring, moments, number of vein segments and dark spots, until one flags the capture. Sensor
  /// kinds 7 and 9 need `kZelParamCheckCalibration` first: without it their spectrum cannot be judged.
  kZelCommandCheckQuality = 1289,

  /// Prepares, checks the intensity ratio and, when that passes, the quality.
  kZelCommandRunAllChecks = 1290,

  /// Judges the texture of the distance image against the hand distance of the last rated capture.
  kZelCommandCheckImageDifference = 1293,
};

/// What the check commands answer.
enum {
  kZelCheckResultNoImage = -1,  ///< The capture lacks an image that the check needs.
  kZelCheckResultPassed = 0,
  kZelCheckResultFlagged = 1,
  kZelCheckResultUndecided = 2,
};

/// Commands of `ZelMatch_CreateTemplateSub`.
enum ZEL_U32 {
  /// (`BIR* samples`, `BIR** templates`, `BIR** descriptors` or null) Turns a finished enrolment record into
  /// the record to be stored, shaped by `kZelFlagEnrolMode` and `kZelFlagCompactPacking`. Only compact
  /// enrolment makes descriptors. New records are the host's. A nonzero `kZelFlagSensorOrientation` is also
  /// stamped into the samples themselves.
  ///
  /// It makes templates of whatever samples the record holds, and does not refuse fewer than
  /// `kZelFlagTemplatesPerEnrolment`: check that `kZelInfoUsableSamples` has reached it first. A record
  /// without samples is `kZelErrorArgument`. Every sample must match the record's first one, so when two
  /// samples in a row have been dropped and the record still holds only its first, that first may be the odd
  /// one, of another hand or a poor shot: start over with `kZelCommandEmptyRecord` on the record, and go on
  /// as for any further sample.
  ///
  /// In compact enrolment, samples that cannot be brought within the card's limit, or whose first gives no
  /// card vector, are `kZelErrorArgument`; a compact enrolment finishes a record only when its samples can.
  /// Packed samples that do not fit their limit even once shrunk are `kZelErrorProcessing` without a detail:
  /// the module refuses their size, and no engine step has failed.
  ///
  /// Reduced enrolment gives each sample in turn an equal part of what those before it have left of the 2000
  /// bytes, 666 bytes for the first of three. A sample with more lines than its part holds, however coarsely
  /// they are drawn, fails it with `kZelErrorProcessing`, and the error store names the reduction (function
  /// 45). No record is made: enrol the palm again from new captures, or with two templates per enrolment,
  /// which gives the first sample 1000 bytes.
  kZelEnrolMakeTemplates = 257,

  /// (`BIR*`, `uint32_t* size`, `const uint8_t** bytes`) Points to the first block inside a record; 0 and
  /// null when it has none. The two are the same.
  kZelEnrolGetFirstSample = 258,
  kZelEnrolGetFirstSample2 = 259,

  /// Makes the engine start on a new template. Until then it keeps handing out the one that it has made.
  kZelEnrolResetEngine = 260,

  /// (`const InputBIR* capture`, `const InputBIR* enrolment`) Takes the template that the capture has just
  /// completed into the enrolment record. With the default flags it is needed: `kZelFlagHostCompletesCapture`
  /// starts at 1, and then a record takes no sample unless the host sends this after each accepted capture.
  /// Does nothing without that flag, when `ZelMatch_CreateTemplate` takes the template itself, when the
  /// record's status is not "accepted", or when the template has been taken already. With the flag, a copy of
  /// the record's `BIR` is `kZelErrorArgument` (see `BIR`).
  kZelEnrolCompleteCapture = 261,

  /// (`const InputBIR* capture`, `const InputBIR* enrolment`) Throws the capture and the template in progress
  /// away; the record has to be re-armed. Does nothing without `kZelFlagHostCompletesCapture`.
  kZelEnrolRejectCapture = 262,

  /// (`uint32_t* state` or null) How the samples fared in the feature-quantity check: a `kZelSamples` value.
  /// The ratings go into the `MatchLog`. Returns `kZelErrorProcessing` while a sample is unrated.
  kZelEnrolGetSampleState = 1539,
};

/// What `kZelEnrolGetSampleState` answers.
enum ZEL_U32 {
  kZelSamplesNotRated = 0,  ///< `kZelFlagSampleSlots` is off.
  kZelSamplesClean = 1,     ///< The check objected to none.
  kZelSamplesDoubtful = 2,  ///< It objected to some, or twice in all.
  kZelSamplesPoor = 3,
};

/// Items of `ZelMatch_GetBIRInfo`.
enum ZEL_U32 {
  kZelInfoStatus = 8,  ///< A `ZelRecordStatus`.
  /// A `uint32_t`: how far an enrolment has come. For the record of the enrolment run it never falls during
  /// the run, unless the record loses its samples to `kZelCommandEmptyRecord` or `ZelMatch_Process`, and
  /// reaches `kZelFlagTemplatesPerEnrolment` when the record is finished. It does not follow the record down:
  /// when the samples that agree do not fit together, the record drops all of them but its first and the
  /// count stays, so with 5 templates per enrolment it may read 4 while the record holds 1 sample. Below
  /// `kZelFlagTemplatesPerEnrolment` it is no count of the samples held. Any other record counts its blocks,
  /// up to `kZelFlagTemplatesPerEnrolment`, and one fewer once it holds that many unless an enrolment chose
  /// them: so the 3 templates that `kZelEnrolMakeTemplates` makes count 2.
  kZelInfoUsableSamples = 18,
  kZelInfoImage = 68,  ///< A `ZelRecordImage`.
};

/// How the last capture of a record was rated.
typedef struct ZelRecordStatus {
  uint32_t type;      ///< A `kZelStatus` value.
  uint32_t guidance;  ///< A `kZelGuidance` value.
  uint32_t action;    ///< A `kZelAction` value.
} ZelRecordStatus;

/// The image that a record shows: the palm plane inside the last capture that it was given, which is valid as
/// long as the host keeps that capture. With `kZelFlagProcessedImage` it is the engine's image, valid until
/// the record takes another capture, is emptied or is released.
typedef struct ZelRecordImage {
  uint32_t width;
  uint32_t height;
  const uint8_t* pixels;  ///< Null when there is none.
} ZelRecordImage;

ZEL_ASSERT_SIZE(ZelRecordStatus, 12);
ZEL_ASSERT_OFFSET(ZelRecordStatus, guidance, 4);
ZEL_ASSERT_OFFSET(ZelRecordStatus, action, 8);
ZEL_ASSERT_SIZE(ZelRecordImage, 16);
ZEL_ASSERT_OFFSET(ZelRecordImage, height, 4);
ZEL_ASSERT_OFFSET(ZelRecordImage, pixels, 8);
