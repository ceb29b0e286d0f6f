#include "host/enrolment.h"

#include <algorithm>

namespace example {
namespace {

// An enrolment record holds this many samples more than it will keep.
constexpr uint32_t kSpareSamples = 2;

bool WantsAnotherFrame(const ZelRecordStatus& status) {
  return status.guidance == kZelGuidanceHoldStill || status.guidance == kZelGuidanceCaptureAgain;
}

}  // namespace

ZelRecordStatus Enrolment::Present(const Capture& capture) {
  const size_t samplesBefore = samples_.Get() != nullptr ? samples_.Blocks().size() : 0;
  if (samples_.Get() != nullptr) StartNextSample();
  if (RateUntilDecided(capture).type != kZelStatusAccepted) return samples_.Status();

  // A host that runs the image checks itself does so here, and sends `kZelEnrolRejectCapture` on a flag.
  InputBIR input = capture.Input();
  InputBIR samples = samples_.Input();
  Check(ZelMatch_CreateTemplateSub(module_, kZelEnrolCompleteCapture, &input, &samples, nullptr),
        "kZelEnrolCompleteCapture");
  const ZelRecordStatus status = samples_.Status();
  NoteSampleTaken(samplesBefore);
  return status;
}

// Every sample must match the first, so a first sample of the wrong hand, or a poor one, has every later
// sample dropped; `kZelEnrolMakeTemplates` would make templates of it alone. Once it has matched none of
// several samples in a row, the record lets it go. The samples that it dropped are lost with it.
void Enrolment::NoteSampleTaken(size_t samplesBefore) {
  const size_t samples = samples_.Blocks().size();
  droppedInARow_ = samples > samplesBefore ? 0 : droppedInARow_ + 1;
  if (droppedInARow_ >= kDropsBeforeStartingOver && samples == 1) StartOver();
}

// The record stays the run's, and counts its usable samples afresh. The engine forgets its captures too; the
// next sample re-arms the record as any other does.
void Enrolment::StartOver() {
  Check(ZelMatch_ProcessSub(module_, kZelCommandEmptyRecord, samples_.Output(), nullptr, nullptr),
        "kZelCommandEmptyRecord");
  droppedInARow_ = 0;
  ++startsOver_;
}

// Without the first command the record takes no capture; without the second the engine hands out the previous
// template again.
void Enrolment::StartNextSample() {
  Check(ZelMatch_ProcessSub(module_, kZelCommandRearmRecord, samples_.Output(), nullptr, nullptr),
        "kZelCommandRearmRecord");
  Check(ZelMatch_CreateTemplateSub(module_, kZelEnrolResetEngine, nullptr, nullptr, nullptr),
        "kZelEnrolResetEngine");
}

// A sample is the best of several frames, each of which may need one before it that shows the hand at rest.
// A live sensor would deliver a new frame for every call.
ZelRecordStatus Enrolment::RateUntilDecided(const Capture& capture) {
  const InputBIR input = capture.Input();
  uint32_t framesLeft = 2 * Flag(kZelFlagCapturesPerTemplate);
  do {
    const InputBIR samples = samples_.Input();
    Check(ZelMatch_CreateTemplate(module_, &input, &samples, samples_.Output()), "ZelMatch_CreateTemplate");
  } while (--framesLeft > 0 && WantsAnotherFrame(samples_.Status()));
  return samples_.Status();
}

bool Enrolment::Finished() const {
  if (samples_.Get() == nullptr) return false;
  uint32_t usable = 0;
  Check(ZelMatch_GetBIRInfo(module_, kZelInfoUsableSamples, samples_.Get(), &usable, nullptr),
        "ZelMatch_GetBIRInfo");
  return usable >= Flag(kZelFlagTemplatesPerEnrolment);
}

// A record that is full before it holds the spare samples takes no further one either.
bool Enrolment::Hopeless() const {
  const uint64_t room =
      std::min<uint64_t>(uint64_t{Flag(kZelFlagTemplatesPerEnrolment)} + kSpareSamples, kZelMaxBlocks);
  return samples_.Blocks().size() >= room;
}

EnrolledPalm Enrolment::MakeTemplates() const {
  BIR* templates = nullptr;
  BIR* descriptors = nullptr;
  const uint32_t code =
      ZelMatch_CreateTemplateSub(module_, kZelEnrolMakeTemplates, samples_.Get(), &templates, &descriptors);
  EnrolledPalm enrolled{Record(module_, templates), Record(module_, descriptors)};
  Check(code, "kZelEnrolMakeTemplates");
  return enrolled;
}

std::optional<Record> Enrol(ZelModule module, std::span<const Capture> captures) {
  Enrolment enrolment(module);
  for (const Capture& capture : captures) {
    enrolment.Present(capture);
    if (enrolment.Finished()) return enrolment.MakeTemplates().templates;
    if (enrolment.Hopeless()) break;
  }
  return std::nullopt;
}

}  // namespace example
