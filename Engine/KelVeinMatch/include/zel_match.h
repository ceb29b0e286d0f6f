// K8WR6MAT: palm-vein enrolment, verification and identification. This is the one header of the library that
// a host includes; the calls of the companion library, which make and free records, are in zel_companion.h.
//
// A host creates a module, configures it, and brackets each enrolment, verification or identification with
// `ZelMatch_BeginProcess` and `ZelMatch_EndProcess`. Captures and templates travel as records of the
// companion library K8WR6COM.
//
// A module takes one call at a time; different modules are independent. A call on a module while another is
// under way on it, from whatever thread, is refused at once: it returns `kZelErrorArgument` untraced, having
// changed nothing in the module, and waits for nothing. A refused `ZelMatch_GetFlags` answers
// `ZEL_FLAG_UNKNOWN` instead, and a refused IC-card comparison, `ZelMatch_IccEmuVerify0` to `2`, answers 0.
// Answered all the same are the abort requests `kZelCommandRequestAbort` and `kZelCommandClearAbort`, from
// any thread; the similarity conversions, which read no module; and, from the callbacks of the call under
// way, the calls that only read (zel_callbacks.h). A host that shares a module between threads lets one call
// at a time (under a lock of its own, say), and then any thread may make the next one. It frees the module
// only when no other call on it, not even an abort request, can come during `ZelMatch_FreeModule` or after
// it. Unless its comment says otherwise, a function returns `kZelOk` or a code of zel_codes.h, answers a null
// module with `kZelErrorNoModule`, and keeps none of the pointers that it is given. A record that it needs,
// given as "no record" (a null `InputBIR::record`, or a handle of 0), is `kZelErrorArgument`. The code is
// often all that a failure leaves: only some failures also leave a detail in the companion library's error
// store, and docs/host-guide.md says which. While `kZelFlagTrace` is on, most failures also reach the host's
// callback as the numbered points at which they were refused and caught.
#pragma once

#include "zel_base.h"
#include "zel_callbacks.h"
#include "zel_card.h"
#include "zel_codes.h"
#include "zel_commands.h"
#include "zel_comparison.h"
#include "zel_flags.h"
#include "zel_hand_pose.h"
#include "zel_logs.h"
#include "zel_params.h"
#include "zel_records.h"
#include "zel_settings.h"

ZEL_BEGIN_C

/// One instance of the library: its configuration, its engine and what it remembers about records.
typedef struct ZelModuleRecord* ZelModule;

// ---- Creation and release ----

/// Sensor kinds, for `ZelMatch_InitModule`: give the kind of the sensor that takes the captures. Every
/// template records the kind of the module that made it, and the kind chooses the shading of the captures,
/// the template format and with it the thresholds, so that a module of another kind makes other templates
/// and scores from the same captures. docs/host-guide.md tells what each kind changes.
enum ZEL_U32 {
  /// Without light beams, shaded by the engine's own profile. Kind 0 makes the same templates, which record
  /// kind 0.
  kZelSensorGeneric = 1,
  /// Without light beams, shaded by its measured profiles while `kZelFlagShadingTable` is 4, as it starts.
  kZelSensorPlain = 2,
  /// The first kind with four light beams, whose spots a distance plane shows. Kinds 3 to 6 make "HL" or
  /// "HM" templates.
  kZelSensorBeams = 3,
  /// The first kind of beam sensor whose templates are "H2", as are those of every kind after it.
  kZelSensorBeamsH2 = 7,
};

/// Creates a module and, when the settings ask for them, its worker threads.
///
/// `companionHandle` accompanies every error detail and trace point, and `userContext` every callback.
/// `sensorKind` is a `kZelSensor` kind. A beam sensor, from `kZelSensorBeams` on, measures the distance
/// plane only once `kZelParamCameraCalibration` is set. Until then it rates, enrols and matches captures
/// without a distance plane as usual, but a capture with one fails with `kZelErrorProcessing`, and the
/// distance checks answer it with 0xFFFFFFFF.
///
/// Whenever `*handle` is not null afterwards, the host releases it with `ZelMatch_FreeModule`, even if the
/// call failed. Returns `kZelErrorArgument` without settings, `kZelErrorNoModule` when there is no memory for
/// the engine, and `kZelErrorProcessing` for any other failure.
ZEL_API uint32_t ZelMatch_InitModule(ZelModule* handle, uint64_t companionHandle, uint32_t sensorKind,
                                     const ModuleSettings* settings, uint64_t userContext);

/// Stops the workers and releases the module. The records that it made stay the host's. Accepts null, and
/// returns `kZelOk`, or `kZelErrorArgument` while another call is under way, and then releases nothing. No
/// call on the module may come during it or after it, from any thread.
ZEL_API uint32_t ZelMatch_FreeModule(ZelModule handle);

// ---- Configuration ----

/// Replaces the companion handle, for the module and its engine.
ZEL_API uint32_t ZelMatch_SetTraceInfo(ZelModule handle, uint64_t companionHandle);

/// Sets the host's callback, which receives the user context of `ZelMatch_InitModule` on every call; null
/// removes it.
ZEL_API uint32_t ZelMatch_SetCallBack(ZelModule handle, ZelCallback callback);

/// Sets a flag of zel_flags.h. Returns `kZelErrorProcessing` for a flag that cannot be set, and for a value
/// that the engine refuses; such a value stays stored all the same. A value that zel_flags.h says is refused
/// is not stored.
ZEL_API uint32_t ZelMatch_SetFlags(ZelModule handle, int32_t flag, uint32_t value);

/// Returns the value of a flag, or `ZEL_FLAG_UNKNOWN` for a null module, a flag that cannot be read, or a
/// call that is refused because another is under way (see the top of this header).
ZEL_API uint32_t ZelMatch_GetFlags(ZelModule handle, int32_t flag);

/// Sets a parameter of zel_params.h from the `size` bytes at `data`. Returns `kZelErrorProcessing` for null
/// data, a parameter that cannot be set, a wrong size or a refused value.
ZEL_API uint32_t ZelMatch_SetParams(ZelModule handle, int32_t parameter, void* data, uint32_t size);

/// Copies a parameter into `buffer`, which holds `*size` bytes; the size is not written back. Returns
/// `kZelErrorProcessing` for a null pointer, a parameter that cannot be read or a wrong size.
ZEL_API uint32_t ZelMatch_GetParams(ZelModule handle, int32_t parameter, void* buffer, const uint32_t* size);

// ---- Records and commands ----

/// Copies a `kZelInfo` item of a record into `buffer`, and its size into `*size`; either may be null. With
/// both, `*size` must be the item's size beforehand. Returns `kZelErrorArgument` for a wrong size, an unknown
/// item or a record without data.
ZEL_API uint32_t ZelMatch_GetBIRInfo(ZelModule handle, uint32_t item, BIR* record, void* buffer,
                                     uint32_t* size);

/// Reads a record's status and, when its capture was accepted, renders its `ZelRecordImage` as an 8-bit BMP
/// file into the `capacity` bytes at `bitmap`; `*bitmapMade` says whether it did. The last capture that the
/// record was given must still exist. Images of more than 640 x 480 pixels, or with a side above 1999, are
/// not rendered. The module keeps a work buffer for this until the run ends. Returns `kZelErrorArgument` for
/// a null pointer, and when rendering fails, as for too small a buffer.
ZEL_API uint32_t ZelMatch_GetBIRInfo2(ZelModule handle, BIR* record, uint32_t capacity, uint8_t* bitmap,
                                      ZelRecordStatus* status, uint32_t* bitmapMade);

/// Runs a `kZelCommand` of zel_commands.h, which describes the arguments. Returns `kZelErrorArgument` for an
/// unknown command.
ZEL_API uint32_t ZelMatch_ProcessSub(ZelModule handle, int32_t command, void* first, void* second,
                                     void* third);

// ---- Process runs ----

/// Opens a run of one of the `kZelProcess` kinds: resets both logs and prepares the engine. Another mode only
/// resets the logs, which then carry no tag. Returns `kZelErrorProcessing` when the engine refuses a value
/// that the flags give it, such as `kZelFlagIdentifyMatchMode`; what was done until then stays done. An
/// enrolment with `kZelFlagEnrolMode` at compact and `kZelFlagTemplatesPerEnrolment` below 2 is refused with
/// `kZelErrorProcessing` before anything is done: the lines of a sample alone are the same at every try to
/// make its compact template smaller, and some samples are too large for the card as they are.
ZEL_API uint32_t ZelMatch_BeginProcess(ZelModule handle, int32_t mode);

/// Closes the run and, if it rated or matched anything, hands both logs to the host's callback. The engine
/// forgets the frames that it compared for the stability test, and the module what it kept of records that
/// were freed with `Zel_FreeBIR`.
ZEL_API uint32_t ZelMatch_EndProcess(ZelModule handle);

// ---- Captures ----
// A capture that is turned down is no failure: the call returns `kZelOk`, and the status of its output record
// says what to do. An output handle of 0 asks for a new record, which is the host's from then on, even if the
// call fails; `kZelCommandReleaseRecord` frees it. A capture named as the output or enrolment record is
// `kZelErrorArgument`. So is, for `ZelMatch_Process` and `ZelMatch_CreateTemplate`, a capture whose images
// are not 640 x 480, or are shorter than that; the distance checks look at sizes as their comments say.

/// Rates a capture for a verification or an identification, and sends `kZelEventCaptureRated`. Afterwards the
/// output record is a probe, holding the capture's template as its one block, or else holds no block.
///
/// Unless the stability test is off, or the hand pose cuts the frame out, a hand is accepted only when the
/// frame before showed it in the same place. The image checks, when they run, write the capture's result
/// word.
ZEL_API uint32_t ZelMatch_Process(ZelModule handle, const InputBIR* capture, BIRHandle* output);

/// Tells whether the hand is at a usable distance for the current run, in `*usable` (1 or 0), as guidance in
/// the output record and by `kZelEventDistanceChecked`. Beam sensors measure the capture's distance plane;
/// the others report the distance as capture value 4. An output record that is not armed answers 0, and is
/// re-armed once the hand has been taken away.
///
/// Sensors without beams read no image, so the capture's size does not matter to them. A beam sensor reads a
/// distance plane of 640 x 480 pixels, and one of another size is `kZelErrorArgument`. To a beam sensor a
/// capture without a distance plane, whatever its size, shows no hand: `kZelGuidanceMoveCloser`, and the
/// record is re-armed. With `kZelFlagNarrowVerifyWindow` at 1, capture value 4 is judged instead, but it can
/// only turn the hand away: a value outside the run's window is answered as that distance, and one inside it
/// with `kZelGuidanceHoldStill` and `*usable` 0. Returns 0xFFFFFFFF when the engine cannot measure, as
/// without `kZelParamCameraCalibration`.
ZEL_API uint32_t ZelMatch_DistImageCheck(ZelModule handle, const BIRHandle* capture, BIRHandle* output,
                                         int32_t* usable);

/// Tells in `*usable` whether the hand has stayed where it was, and sends no event. `output` may be null.
///
/// Beam sensors compare the distance plane (without `output`, the second one) with the last measurement, and
/// return 0xFFFFFFFF when there has been none. They compare it at the capture's own size, whatever that is;
/// a capture without that plane is `kZelErrorArgument`. The others judge capture value 0 (without `output`,
/// value 1) as `ZelMatch_DistImageCheck` does, and read no image.
ZEL_API uint32_t ZelMatch_DistImageCheck2(ZelModule handle, const BIRHandle* capture, BIRHandle* output,
                                          int32_t* usable);

// ---- Enrolment ----
// Within a `kZelProcessEnrol` run, and with the default flags:
//
// 1. Pass captures to `ZelMatch_CreateTemplate` until the record's status is "accepted".
// 2. Send `kZelEnrolCompleteCapture`. The record keeps the sample only when it matches the record's first.
// 3. While `kZelInfoUsableSamples` is below `kZelFlagTemplatesPerEnrolment`: send `kZelCommandRearmRecord`
//    and `kZelEnrolResetEngine`, have the hand presented anew, and go back to 1. When two samples in a row
//    were dropped and the record still holds only its first, that first may be the odd one: send
//    `kZelCommandEmptyRecord` before these two, and the enrolment starts over.
// 4. Send `kZelEnrolMakeTemplates`, store its record, and release the enrolment record. It makes templates
//    of the samples that the record holds, one or more, and does not refuse fewer than asked for: so check
//    the usable count first. A record without samples is `kZelErrorArgument`.
//
// A run enrols one palm, into one record: the first that `ZelMatch_CreateTemplate` opens, or makes for an
// `output`, or that `kZelEnrolCompleteCapture` or `kZelEnrolRejectCapture` is given, even when the call fails
// later. Until the next `ZelMatch_BeginProcess`, these three refuse any other record, a new one included,
// with `kZelErrorArgument`.

/// Rates a capture for an enrolment, and sends `kZelEventEnrolCaptureRated`. The best of every
/// `kZelFlagCapturesPerTemplate` good captures becomes a template, and the status is then "accepted".
///
/// Without `kZelFlagHostCompletesCapture` the call goes on to run the image checks and to take the template
/// into the record. A template that does not match the record's first one is dropped. Once enough templates
/// agree, the record keeps the best of them, best first; one more than it may hold while it chooses is
/// `kZelErrorProcessing`, and before that, one more than `kZelMaxBlocks` is `kZelErrorArgument`.
///
/// `enrolment` is the record to continue; null or "no record" makes a new one, which is the host's once the
/// call has succeeded. Either must be the record of the run; the capture's own record is `kZelErrorArgument`,
/// and so is a copy of the record's `BIR` without `kZelFlagHostCompletesCapture`, whatever the capture (see
/// `BIR`). `*output`, unless null, receives the record's handle. A new record with a null `output` is freed
/// again, and the call then only rates the capture, whatever `kZelFlagHostCompletesCapture`: the host learns
/// the rating from the event and the logs. The record does not become the run's, and the engine forgets what
/// it has made of the captures so far, so that the next capture begins a template afresh. The frame still
/// counts for the stability test, as after any rating.
ZEL_API uint32_t ZelMatch_CreateTemplate(ZelModule handle, const InputBIR* capture, const InputBIR* enrolment,
                                         BIRHandle* output);

/// Runs a `kZelEnrol` command of zel_commands.h, which describes the arguments. Returns `kZelErrorArgument`
/// for an unknown command.
ZEL_API uint32_t ZelMatch_CreateTemplateSub(ZelModule handle, int32_t command, void* first, void* second,
                                            void* third);

// ---- Verification and identification ----
// `*farLevel` chooses the threshold, from 0 (strictest) to 4 (loosest). A probe is the record that
// `ZelMatch_Process` made, with its one template. Arguments named `reserved` are not read.

/// Compares a probe with the templates of one enrolled record, up to the first that matches (or with all,
/// under `kZelFlagScoreAllTemplates`). The module forgets the enrolled record afterwards.
///
/// `*matched` becomes 1 for a match; it is 0 otherwise, and always when the call fails. `*farWord` receives
/// the best score. Both may be null. `*outcome` points to the host's record.
///
/// Returns `kZelErrorArgument` for a missing argument, a level above 4, a record without templates, or a
/// probe that is not one readable template; `kZelErrorTemplateKind` when only one of probe and template is
/// two-stage; `kZelErrorProcessing` when the settings have no threshold for the pair or a template cannot be
/// scored; `kZelErrorMemory`; or the abort callback's answer.
ZEL_API uint32_t ZelMatch_VerifyMatch(ZelModule handle, const uint32_t* farLevel, const void* reserved3,
                                      const void* reserved4, const InputBIR* probe, const InputBIR* enrolled,
                                      const void* reserved7, uint32_t* matched, uint32_t* farWord,
                                      const void* reserved10, const void* reserved11,
                                      MatchOutcome* const* outcome);

/// Searches the candidates for those that match a probe, in the first of three ways that applies:
/// - Sequential: with `ModuleSettings::sequentialIdentify`, more than two candidates and templates that are
///   not compact. A fast comparison screens each candidate, and the first hit ends the search. `outcomes`
///   stay unwritten, and `secondProbe` is not used.
/// - Index mode: with `useIndex`, `kZelFlagIndexMode` and a probe of a beam sensor. The probe must be
///   two-stage, and each candidate hold two two-stage templates with their index. From 41 candidates on, only
///   those with the closest index are compared. Finds all hits, on the worker threads if there are any.
/// - Plain: the candidates in order, up to the first hit. A compact template is a hit only when the card
///   check confirms it with `cardVectors[position]` (64 bytes). `secondProbe`, the one-stage template of the
///   same capture, serves one-stage candidates. Both may be null.
///
/// `*results` receives an array of `*resultCount` hits, best first and at most `capacity` (0: no limit); the
/// host releases it with `kZelCommandReleaseResults`. `hitNumbers` receives their candidate numbers,
/// or only the best one when there is no limit, so it needs room for `capacity` numbers and at least one.
/// Without a hit, after a failure and after an abort, these three read null, 0 and 0. Each may be null,
/// except `hitNumbers` in index mode. `outcomes[position]` points to the host's record for each candidate
/// that is present. `timeLimit` is in seconds; 0 or less is none. The module forgets the candidates that it
/// has read.
///
/// An absent candidate (a null entry, or a record without data) is passed over by the plain and sequential
/// searches. Index mode fails the whole search with `kZelErrorArgument` for it, unless
/// `kZelFlagSkipUnusableCandidates` is set, and its error detail names the candidate. A candidate whose sizes
/// run past its data is `kZelErrorArgument` too: for a plain or sequential search once it reaches it, without
/// an error detail, and always in index mode, with a detail that does not name it. So check stored data
/// before it becomes a candidate.
///
/// Returns `kZelOk` with or without hits, also when the abort request has ended the search early;
/// `kZelErrorArgument` for a missing argument, a level above 4, a probe that is not one template, or a record
/// that index mode does not take; `kZelErrorTimeLimit`; `kZelErrorInternal` when a worker failed or the job
/// outlasted `WorkerSettings::jobTimeout`; or another code of `ZelMatch_VerifyMatch`.
ZEL_API uint32_t ZelMatch_IdentifyMatch(ZelModule handle, const uint32_t* farLevel, const void* reserved3,
                                        const void* reserved4, const InputBIR* probe,
                                        const InputCandidates* candidates, uint32_t reserved7,
                                        uint32_t useIndex, uint32_t capacity, uint32_t* resultCount,
                                        CandidateResult*** results, uint32_t* hitNumbers,
                                        MatchOutcome* const* outcomes, int32_t timeLimit,
                                        const uint8_t* const* cardVectors, const InputBIR* secondProbe);

/// The FAR word of a score. The module plays no part, and may be null.
ZEL_API uint32_t ZelMatch_ConvSimilarity2FAR(ZelModule handle, double similarity);

/// The score in a FAR word. The module plays no part, and may be null.
ZEL_API double ZelMatch_ConvFAR2Similarity(ZelModule handle, uint32_t farWord);

// ---- Ranking by the index alone ----

/// Writes the index match record of an enrolled record into `buffer`. `recordData` is the whole `BIR::data`
/// of a record with two two-stage templates and their index of mode 2. `*length` is the room in `buffer`
/// (`kZelIndexMatchRecordSize` suffices) and becomes the bytes written. A failure changes neither.
///
/// The function is not told how many bytes `recordData` holds: it reads as many as the block count and the
/// block sizes in the data claim, and damaged data makes it read past the end of the host's buffer. So
/// `recordData` must hold every byte that its sizes claim. Before passing stored data, check that its header,
/// its size table and the blocks that the table gives all fit in the bytes that were stored.
///
/// Returns `kZelErrorArgument` for a missing argument (the module included), too little room or any other
/// kind of record, and `kZelErrorProcessing` when an index cannot be read.
ZEL_API uint32_t ZelMatch_CreateIndexMatchRecord(ZelModule handle, const void* recordData, int32_t* length,
                                                 void* buffer);

/// Ranks `count` whole index match records by their index distance from a two-stage probe. No veins are
/// compared: the result says whom to verify, and never that anybody matches. Needs `kZelFlagIndexMode` 2.
///
/// `*selection` is a `kZelSelect` constant; at least 10 candidates are kept, unless the settings' cut-off or
/// `capacity` says fewer. `*keptCount` receives how many, `numbers` their candidate numbers, closest first,
/// and `ranks` their ranks from 1, equal for equal distances (or the distances, with
/// `kZelParamOutputIndexDistances`). Both arrays need room for `capacity` values. On success the `MatchLog`
/// goes to the host's callback at once. The module forgets the probe's record.
///
/// Returns `kZelErrorArgument` for a missing argument (the module included), no candidates, or a probe or
/// record of the wrong kind; `kZelErrorProcessing` when an index cannot be built or compared;
/// `kZelErrorMemory`; or the abort callback's answer.
ZEL_API uint32_t ZelMatch_IdentifyIndexMatch(ZelModule handle, const uint32_t* selection,
                                             const InputBIR* probe, int32_t count, const void* const* records,
                                             const void* reserved6, uint32_t capacity, uint32_t* keptCount,
                                             uint32_t* numbers, uint32_t* ranks);

// ---- Template inspection ----

/// Describes the `size` bytes of one template (a block of a record). `mode` is a `kZelInspect` constant.
/// Returns `kZelErrorProcessing` for a missing argument or an unreadable template; fields that were written
/// until then stay.
ZEL_API uint32_t ZelMatch_HVDCheck(ZelModule handle, const void* data, uint32_t size,
                                   TemplateInspection* inspection, uint32_t mode);

// ---- Matching on an IC card ----
// See zel_card.h. Vectors and weights are `kZelCardVectorSize` bytes. After a comparison with a compact
// template, `kZelCommandMakeDescriptors` hands out the probe's vector, and `kZelCommandGetDescriptorWeights`
// the weights.
// `*matched` is 1 for a match, and 0 otherwise and whenever the call fails. Nothing here is traced.

/// The whole check in one step, for the score in `*farWord`. A null `farWord`, or weights or limits that a
/// card refuses, are no match. `*kind` becomes `kZelCardKindSingleStep` once the card has answered. Returns
/// `kZelErrorArgument` for another missing argument, and `ZEL_CARD_NO_PARAMETERS` when the module keeps no
/// weights.
ZEL_API uint32_t ZelMatch_VerifyInICCard0(ZelModule handle, const uint32_t* farWord,
                                          const uint8_t* cardVector, const uint8_t* probeVector,
                                          const uint8_t* weights, uint32_t* matched, uint32_t* kind);

/// Makes the parameters of a two-step comparison for the score in `*farWord`, and logs the limits. With a
/// null `farWord` the limits stay as they are. Returns `kZelErrorArgument` without `param`, and when the
/// module keeps no weights.
ZEL_API uint32_t ZelMatch_VerifyMatchParam(ZelModule handle, const uint32_t* farWord, CardMatchParam* param);

/// The same for a comparison in one step.
ZEL_API uint32_t ZelMatch_VerifyMatchParam0(ZelModule handle, const uint32_t* farWord, const void* reserved3,
                                            CardMatchParam* param);

/// Returns `kZelErrorCardParameters` when `info` is null, or holds a weight or a limit that a card refuses.
ZEL_API uint32_t ZelMatch_CheckBMatchInfo(const BMatchInfo* info);

/// The card's comparison in one step. Over the elements whose difference d is within the limit, `*count` adds
/// up the weights and `*sum` weight x d. It accepts a count above the minimum with a sum of 0, or of at most
/// 56 x count + the second limit.
///
/// Returns no code, but 1 when the card accepts and otherwise 0, also for a missing module or argument and
/// while another call is under way: it keeps the minimum count and the difference limit, which a search
/// reads.
ZEL_API uint32_t ZelMatch_IccEmuVerify0(ZelModule handle, const uint8_t* probeVector,
                                        const uint8_t* cardVector, const uint8_t* weights,
                                        const void* reserved5, uint16_t* count, int32_t* sum,
                                        const CardMatchParam* param);

/// The first of the card's two steps. Here `*sum` adds up weight x (d - 128), and the card accepts a count
/// above the minimum with a sum of at most the first limit. It keeps the second limit, so it too answers 0
/// while another call is under way. Returns 1 or 0 too.
ZEL_API uint32_t ZelMatch_IccEmuVerify1(ZelModule handle, const uint8_t* probeVector,
                                        const uint8_t* cardVector, const uint8_t* weights, uint16_t* count,
                                        int32_t* sum, const CardMatchParam* param);

/// The second step: accepts when the terms, as a signed 32-bit sum, are at most `limit`. A limit of 0 stands
/// for the one that the first step kept. Returns 1 or 0 too; it reads only, so a callback may call it.
ZEL_API uint32_t ZelMatch_IccEmuVerify2(ZelModule handle, uint32_t term1, uint32_t term2, uint32_t term3,
                                        int32_t limit);

/// Logs the card's answer to a first step (`result` 1 accepted, 0 refused) with `secondValue`, normally the
/// second limit. Hands out the terms of the second step (0, `sum` and 72 x `count`), whether that step is
/// needed (`result` is not 1), and the match (`result` is not 0). With a count of 0 all outputs are 0 and
/// nothing is logged. Returns `kZelErrorArgument` for a missing output.
ZEL_API uint32_t ZelMatch_VerifyMatchSub(ZelModule handle, uint32_t sum, uint16_t count, int32_t secondValue,
                                         int32_t result, uint32_t* zero, uint32_t* term1, uint32_t* term2,
                                         uint32_t* term3, uint32_t* needsSecondStep, uint32_t* matched);

/// Logs the card's answer to a comparison in one step; it is a match when neither `count` nor `result` is 0.
/// Returns `kZelErrorArgument` without `matched`.
ZEL_API uint32_t ZelMatch_VerifyMatchSub0(ZelModule handle, uint32_t sum, uint16_t count, int32_t result,
                                          const void* reserved5, uint32_t* matched);

ZEL_END_C
