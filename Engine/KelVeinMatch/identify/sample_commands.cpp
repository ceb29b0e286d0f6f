/*
 * Serves the host's requests on captured samples: making templates from them, handing out the
 * first one and reporting how they were rated. Making templates stamps the sensor's orientation
 * into the samples' flag words before `ShapeTemplates` reads them. Most failures are refused
 * through the module, while `GetSampleValues` also returns a status of its own.
 */
#include "identify/sample_commands.h"

#include <algorithm>
#include <array>
#include <span>

#include "engine/match_engine.h"
#include "identify/template_shaping.h"
#include "module/failure.h"
#include "module/records.h"

namespace kel {
namespace {

/// The orientation goes into bits 11 to 14 of a flag word, of which bits 13 and 14 stay set if they are.
constexpr int kOrientationShift = 11;
// Clears bits 11, 12 and 15 of the old word. With orientation 2, which sets bit 12, an old bit 11
// is therefore dropped.
constexpr uint16_t kBitsKeptBesideOrientation = 0x67FF;

void StampOrientation(ModuleRecord& module, MutableByteView sample) {
  MatchEngine& engine = RequireEngine(module);
  const uint16_t old = RequireValue(module, engine.GetTemplateBlobKind(sample)).word;
  const auto word =
      static_cast<uint16_t>(kFlagWordNewStyle | (module.sensor.orientation << kOrientationShift) |
                            (old & kBitsKeptBesideOrientation));
  Require(module, engine.SetTemplateBlobKind(std::span(&sample, 1), word) == StreamResult::kDone,
          kZelErrorProcessing);
}

/// An enrolment that took no sample has nothing of the palm to store, and no templates to make.
void RequireSamples(const ModuleRecord& module, const BIRView& record,
                    TraceLine line = std::source_location::current()) {
  if (record.blockCount != 0) return;
  module.host.TraceToHost("L:%05d , the record holds no sample\n", line.Number());
  Refuse(module, kZelErrorArgument, line);
}

}  // namespace

// `templates` is required and `descriptors` is optional. Both are written only after shaping has
// succeeded, and ownership of the records then passes to the caller.
void CreateTemplateFromSamples(ModuleRecord& module, BIR* samples, BIR** templates, BIR** descriptors) {
  module.logs.process.abortMark = 0;
  Require(module, templates, kZelErrorArgument);
  const BIRView record = OpenBIRView(module, RequireArgument(module, samples));
  RequireSamples(module, record);
  if (module.sensor.orientation != 0) {
    for (const MutableByteView sample : record.Blocks()) StampOrientation(module, sample);
  }

  // These are views, not copies, so shaping sees the words just stamped. Only the first
  // `blockCount` entries are passed on.
  std::array<ByteView, kZelMaxBlocks> blocks;
  std::ranges::copy(record.Blocks(), blocks.begin());
  TemplateRecords made = ShapeTemplates(module, std::span(blocks).first(record.blockCount));
  *templates = made.templates.release();
  // Descriptors that the caller did not ask for stay owned by `made` and are freed with it.
  if (made.descriptors && descriptors != nullptr) *descriptors = made.descriptors.release();
}

// Nothing is copied: the pointer handed out is valid only as long as the bytes behind the opened
// record.
void GetFirstSample(ModuleRecord& module, BIR* record, uint32_t* size, const uint8_t** bytes) {
  Require(module, size != nullptr && bytes != nullptr, kZelErrorArgument);
  const ByteView first = OpenBIRView(module, RequireArgument(module, record)).blocks[0];
  *size = static_cast<uint32_t>(first.size());
  *bytes = first.data();
}

// A null `state` means there is nothing to report, and the log is left alone too. Otherwise the
// state starts as not rated and gets its real value only after the loop, so a failure on the way
// leaves it at not rated.
uint32_t GetSampleValues(ModuleRecord& module, uint32_t* state) {
  if (state == nullptr) return kZelOk;
  *state = kZelSamplesNotRated;
  if (module.enrolment.sampleSlots == 0) return kZelOk;

  const auto slots = RequireEngine(module).GetSampleSlots();
  if (!slots) return kZelErrorProcessing;
  // Bounded by both the slots and the log, which has room for `kZelLoggedTemplates` entries. Log
  // entries past the last slot are not touched.
  for (size_t i = 0; i < std::min<size_t>(slots->entries.size(), kZelLoggedTemplates); ++i) {
    const QuantityRating rating = RequireValue(module, slots->entries[i]);
    SampleLogEntry& entry = module.logs.match.packaging.samples[i];
    entry.rated = 1;
    entry.flagCount = static_cast<uint8_t>(rating.flagCount);
    entry.flags = rating.flags;
  }
  *state = static_cast<uint32_t>(slots->state);
  return kZelOk;
}

}  // namespace kel
