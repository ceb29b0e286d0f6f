// A host in plain C that knows only the installed package and the example settings. It turns a black capture
// down, enrols a palm from three captures, stores its templates, and verifies them against a fourth capture
// of the palm and against a capture of another. It enrols the palm once more after a first shot of the other
// palm, and stores what the later shots alone give.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zel_companion.h>
#include <zel_match.h>

#include "settings_block.h"

enum { kWidth = 640, kHeight = 480 };

/// Where a record's data gives its block count, and where its block ids begin; see `BIR`.
enum { kBlockCountOffset = 6, kBlockIdsOffset = 8 };

static const char kUsage[] =
    "usage: installed_host FOLDER\n"
    "  Enrols and verifies the palms of the captures in FOLDER: enrol_1.grey to enrol_5.grey,\n"
    "  same_palm.grey and other_palm.grey, 640 x 480 grey pixels in row order. The tests' write_captures\n"
    "  writes them: rendered palms, which stand in for a sensor's.\n";
enum { kExitUsage = 2 };

static void Require(int condition, const char* what) {
  if (condition) return;
  fprintf(stderr, "%s\n", what);
  exit(EXIT_FAILURE);
}

static void Check(uint32_t code, const char* step) {
  if (code == kZelOk) return;
  fprintf(stderr, "%s failed with %u\n", step, (unsigned)code);
  exit(EXIT_FAILURE);
}

static BIRHandle MakeCapture(const uint8_t* palm) {
  const ZelCapture planes = {.width = kWidth, .height = kHeight, .planes = {palm}};
  BIRHandle capture = 0;
  Check(Zel_CreateCaptureBIR(&planes, &capture), "making a capture");
  return capture;
}

static BIRHandle ReadCapture(const char* folder, const char* name) {
  static uint8_t pixels[kWidth * kHeight];
  char path[4096];
  Require(snprintf(path, sizeof path, "%s/%s", folder, name) < (int)sizeof path, "a path too long");
  FILE* file = fopen(path, "rb");
  Require(file != NULL, path);
  const size_t read = fread(pixels, 1, sizeof pixels, file);
  fclose(file);
  Require(read == sizeof pixels, path);
  return MakeCapture(pixels);
}

/// Null for the handle 0.
static BIR* RecordOf(BIRHandle handle) {
  BIR* record = NULL;
  if (handle != 0) Check(Zel_GetBIRFromHandle(handle, &record), "finding a record");
  return record;
}

static ZelRecordStatus StatusOf(ZelModule module, BIRHandle record) {
  ZelRecordStatus status;
  Check(ZelMatch_GetBIRInfo(module, kZelInfoStatus, RecordOf(record), &status, NULL), "reading a status");
  return status;
}

/// Every record but a capture, since the module remembers those that it has seen.
static void Release(ZelModule module, BIRHandle record) {
  Check(ZelMatch_ProcessSub(module, kZelCommandReleaseRecord, &record, NULL, NULL), "releasing a record");
}

static uint16_t ReadU16(const uint8_t* bytes) {
  uint16_t value;
  memcpy(&value, bytes, sizeof value);
  return value;
}

/// Whether stored data holds all the bytes that its block sizes give, as damaged data may not.
static int BlocksFit(const uint8_t* data, size_t size) {
  if (size < kBlockIdsOffset) return 0;
  const size_t count = ReadU16(data + kBlockCountOffset);
  const size_t sizes = kBlockIdsOffset + 4 * count;
  size_t end = sizes + 2 * count;
  for (size_t i = 0; i < count && end <= size; ++i) end += ReadU16(data + sizes + 2 * i);
  return end <= size;
}

// ---- Enrolment, in the order of examples/host/enrolment.cpp ----

static int WantsAnotherFrame(ZelRecordStatus status) {
  return status.guidance == kZelGuidanceHoldStill || status.guidance == kZelGuidanceCaptureAgain;
}

/// The samples that an enrolment record holds: its block count.
static size_t SampleCount(BIRHandle samples) {
  return samples == 0 ? 0 : ReadU16(RecordOf(samples)->data + kBlockCountOffset);
}

/// Samples dropped in a row against a first sample that is still alone, after which the enrolment starts
/// over.
enum { kDropsBeforeStartingOver = 2 };

/// Every sample must match the first, so a first sample of another hand, or a poor one, has every later one
/// dropped. Once it has matched none of several in a row, the record lets it go, stays the run's, and counts
/// its usable samples afresh; the next sample becomes its first.
static void NoteSampleTaken(ZelModule module, BIRHandle* samples, size_t before, unsigned* droppedInARow,
                            unsigned* startsOver) {
  const size_t after = SampleCount(*samples);
  *droppedInARow = after > before ? 0 : *droppedInARow + 1;
  if (*droppedInARow < kDropsBeforeStartingOver || after != 1) return;
  Check(ZelMatch_ProcessSub(module, kZelCommandEmptyRecord, samples, NULL, NULL), "starting over");
  *droppedInARow = 0;
  ++*startsOver;
}

/// Makes one sample of the hand in the capture. A live sensor would deliver a new frame for every call.
static void Present(ZelModule module, BIRHandle capture, BIRHandle* samples, unsigned* droppedInARow,
                    unsigned* startsOver) {
  const size_t before = SampleCount(*samples);
  if (*samples != 0) {
    Check(ZelMatch_ProcessSub(module, kZelCommandRearmRecord, samples, NULL, NULL), "rearming the record");
    Check(ZelMatch_CreateTemplateSub(module, kZelEnrolResetEngine, NULL, NULL, NULL), "resetting the engine");
  }
  InputBIR input = {.form = kZelInputHandle, .record = &capture};
  uint32_t framesLeft = 2 * ZelMatch_GetFlags(module, kZelFlagCapturesPerTemplate);
  do {
    const InputBIR record = {.form = kZelInputRecord, .record = RecordOf(*samples)};
    Check(ZelMatch_CreateTemplate(module, &input, &record, samples), "rating an enrolment capture");
  } while (--framesLeft > 0 && WantsAnotherFrame(StatusOf(module, *samples)));

  if (StatusOf(module, *samples).type == kZelStatusAccepted) {
    InputBIR record = {.form = kZelInputRecord, .record = RecordOf(*samples)};
    Check(ZelMatch_CreateTemplateSub(module, kZelEnrolCompleteCapture, &input, &record, NULL),
          "completing the capture");
    NoteSampleTaken(module, samples, before, droppedInARow, startsOver);
  }
}

static int Finished(ZelModule module, BIRHandle samples) {
  if (samples == 0) return 0;
  uint32_t usable = 0;
  Check(ZelMatch_GetBIRInfo(module, kZelInfoUsableSamples, RecordOf(samples), &usable, NULL),
        "counting the usable samples");
  return usable >= ZelMatch_GetFlags(module, kZelFlagTemplatesPerEnrolment);
}

/// Enrols the palm of the captures, and stores its templates as `*stored`, which the caller frees. Counts how
/// often the enrolment started over into `*startsOver`.
static size_t Enrol(ZelModule module, const BIRHandle* captures, size_t count, uint8_t** stored,
                    unsigned* startsOver) {
  Check(ZelMatch_BeginProcess(module, kZelProcessEnrol), "beginning the enrolment");
  BIRHandle samples = 0;
  unsigned droppedInARow = 0;
  *startsOver = 0;
  for (size_t i = 0; i < count && !Finished(module, samples); ++i) {
    Present(module, captures[i], &samples, &droppedInARow, startsOver);
  }
  // `kZelEnrolMakeTemplates` would make templates of fewer samples too.
  Require(Finished(module, samples), "too few samples agree");

  BIR* templates = NULL;
  Check(ZelMatch_CreateTemplateSub(module, kZelEnrolMakeTemplates, RecordOf(samples), &templates, NULL),
        "making the templates");
  const size_t size = templates->length - kZelBirHeaderSize;
  *stored = malloc(size);
  Require(*stored != NULL, "no memory");
  memcpy(*stored, templates->data, size);

  Release(module, Zel_GetHandleFromBIR(templates));
  Release(module, samples);
  Check(ZelMatch_EndProcess(module), "ending the enrolment");
  return size;
}

// ---- Verification ----

/// A record that is a probe when its status is accepted.
static BIRHandle ProcessProbe(ZelModule module, BIRHandle capture) {
  const InputBIR input = {.form = kZelInputHandle, .record = &capture};
  BIRHandle probe = 0;
  Check(ZelMatch_Process(module, &input, &probe), "rating a capture");
  // The library wants to see the hand twice in one place. A live sensor would deliver its next frame here.
  if (StatusOf(module, probe).guidance == kZelGuidanceHoldStill) {
    Check(ZelMatch_Process(module, &input, &probe), "rating a capture");
  }
  return probe;
}

/// Whether the capture shows the palm of the stored templates, at the middle threshold.
static int Verify(ZelModule module, BIRHandle capture, const uint8_t* stored, size_t size) {
  Require(BlocksFit(stored, size), "the stored templates are damaged");
  BIRHandle templates = 0;
  Check(Zel_CreateBIR(stored, (uint32_t)size, &templates), "restoring the templates");

  Check(ZelMatch_BeginProcess(module, kZelProcessVerify), "beginning the verification");
  const BIRHandle probe = ProcessProbe(module, capture);
  Require(StatusOf(module, probe).type == kZelStatusAccepted, "a palm capture was turned down");
  const uint32_t farLevel = 2;
  const InputBIR probeInput = {.form = kZelInputHandle, .record = &probe};
  const InputBIR templatesInput = {.form = kZelInputHandle, .record = &templates};
  MatchOutcome outcome;
  memset(&outcome, 0, sizeof outcome);
  MatchOutcome* const outcomes[] = {&outcome};
  uint32_t matched = 0;
  Check(ZelMatch_VerifyMatch(module, &farLevel, NULL, NULL, &probeInput, &templatesInput, NULL, &matched,
                             NULL, NULL, NULL, outcomes),
        "verifying");

  Release(module, probe);
  Release(module, templates);
  Check(ZelMatch_EndProcess(module), "ending the verification");
  return matched != 0;
}

/// A black frame shows no hand, and is turned down without a failure.
static int TurnsDownBlack(ZelModule module) {
  static const uint8_t black[kWidth * kHeight];
  const BIRHandle capture = MakeCapture(black);
  Check(ZelMatch_BeginProcess(module, kZelProcessVerify), "beginning the run");
  const BIRHandle probe = ProcessProbe(module, capture);
  const ZelRecordStatus status = StatusOf(module, probe);
  Release(module, probe);
  Check(ZelMatch_EndProcess(module), "ending the run");
  Zel_FreeBIR(capture);
  return status.type == kZelStatusRejected;
}

int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
    fputs(kUsage, stdout);
    return EXIT_SUCCESS;
  }
  // A folder, not an option that this program does not know; "./-name" names one whose name starts with '-'.
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    fputs(kUsage, stderr);
    return kExitUsage;
  }
  static ModuleSettings settings;
  ExampleSettings_Fill(&settings);
  ZelModule module = NULL;
  Check(ZelMatch_InitModule(&module, 0, kZelSensorPlain, &settings, 0), "creating the module");

  Require(TurnsDownBlack(module), "a black capture was taken for a hand");

  const BIRHandle samePalm = ReadCapture(argv[1], "same_palm.grey");
  const BIRHandle otherPalm = ReadCapture(argv[1], "other_palm.grey");
  const BIRHandle enrolment[] = {ReadCapture(argv[1], "enrol_1.grey"), ReadCapture(argv[1], "enrol_2.grey"),
                                 ReadCapture(argv[1], "enrol_3.grey"), ReadCapture(argv[1], "enrol_4.grey"),
                                 ReadCapture(argv[1], "enrol_5.grey")};
  uint8_t* stored = NULL;
  unsigned startsOver = 0;
  const size_t size = Enrol(module, enrolment, 3, &stored, &startsOver);
  Require(startsOver == 0, "an enrolment of one palm started over");
  Require(!BlocksFit(stored, size - 1), "stored data cut short was taken for whole");
  Require(Verify(module, samePalm, stored, size), "the enrolled palm was not recognised");
  Require(!Verify(module, otherPalm, stored, size), "another palm was taken for the enrolled one");

  // The other palm's shot comes first, so that the palm's first two samples are dropped against it.
  const BIRHandle foreignFirst[] = {otherPalm,    enrolment[0], enrolment[1],
                                    enrolment[2], enrolment[3], enrolment[4]};
  uint8_t* afterForeign = NULL;
  const size_t afterForeignSize = Enrol(module, foreignFirst, 6, &afterForeign, &startsOver);
  Require(startsOver == 1, "an enrolment after a foreign first shot did not start over");
  uint8_t* later = NULL;
  const size_t laterSize = Enrol(module, enrolment + 2, 3, &later, &startsOver);
  Require(afterForeignSize == laterSize && memcmp(afterForeign, later, laterSize) == 0,
          "starting over stored other templates than the later shots alone give");
  Require(Verify(module, samePalm, afterForeign, afterForeignSize), "the palm was not recognised");
  Require(!Verify(module, otherPalm, afterForeign, afterForeignSize), "the foreign first shot was stored");

  free(stored);
  free(afterForeign);
  free(later);
  for (size_t i = 0; i < sizeof enrolment / sizeof enrolment[0]; ++i) Zel_FreeBIR(enrolment[i]);
  Zel_FreeBIR(samePalm);
  Zel_FreeBIR(otherPalm);
  ZelMatch_FreeModule(module);
  puts("enrolled and verified");
  return EXIT_SUCCESS;
}
