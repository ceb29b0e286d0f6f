// Two palms enrolled in one run, their captures interleaved in an order that the input picks, each through
// its own record: each palm's templates match its own probe only, unless the library refuses a palm's
// captures with an error code. The captures and probes are rendered once.
#include <algorithm>
#include <array>
#include <optional>

#include "host/probe.h"
#include "hostile_host.h"
#include "palm_renderer/renderer.h"

namespace kel::fuzz {
namespace {

using example::Record;

constexpr size_t kPalmCount = 2;
constexpr std::array<int, kPalmCount> kIdentities{3, 8};
constexpr uint32_t kOwnFarLevel = 2;
constexpr uint32_t kLoosestFarLevel = kZelFarLevelCount - 1;
constexpr uint32_t kSpareSamples = 2;  // An enrolment record holds this many more while it chooses.
constexpr int kMaxSteps = 16;

/// Shots of one palm: those to enrol from, in their order, and the probe.
struct Shots {
  std::vector<example::Capture> enrolment;
  Block probe;
};

example::Capture CaptureOf(int identity, uint64_t seed) {
  return example::Capture(
      example::Planes{.palm = palm::Render(palm::Palm(identity), palm::RandomShot(seed)).pixels});
}

void Prepare(ZelModule module, uint32_t templatesPerEnrolment) {
  ZelMatch_SetFlags(module, kZelFlagTemplatesPerEnrolment, templatesPerEnrolment);
  ZelMatch_SetFlags(module, kZelFlagCapturesPerTemplate, 1);
  ZelMatch_SetFlags(module, kZelFlagStabilityThreshold, UINT32_MAX);
}

uint32_t Verify(ZelModule module, const Block& probe, const Record& stored, uint32_t level) {
  const example::Run run(module, kZelProcessVerify);
  const Record probeRecord = Record::FromData(module, probe);
  const InputBIR probeInput = probeRecord.Input();
  const InputBIR storedInput = stored.Input();
  MatchOutcome outcome{};
  MatchOutcome* const outcomeAt = &outcome;
  uint32_t matched = 1;
  const uint32_t code = ZelMatch_VerifyMatch(module, &level, nullptr, nullptr, &probeInput, &storedInput,
                                             nullptr, &matched, nullptr, nullptr, nullptr, &outcomeAt);
  Expect(code == kZelOk, "a palm's templates can be compared");
  return matched;
}

/// One palm's enrolment in a run that it may share: the calls of a host that enrols, in their order. Any
/// error code ends it.
class Enrolling {
 public:
  Enrolling(ZelModule module, const Shots& palm) : module_(module), palm_(palm), samples_(module) {}

  /// Whether the next step is to make the templates.
  bool Finished() const {
    return !refused_ && !templates_ && Usable() >= Flag(kZelFlagTemplatesPerEnrolment);
  }
  /// Whether there is a capture to present.
  bool GoesOn() const {
    return !refused_ && !templates_ && !Finished() && next_ < palm_.enrolment.size() && !Hopeless();
  }
  const std::optional<Record>& Templates() const { return templates_; }

  void Present() {
    Guard([&] {
      const InputBIR capture = palm_.enrolment[next_++].Input();
      if (samples_.Get() != nullptr) {
        Check(ZelMatch_ProcessSub(module_, kZelCommandRearmRecord, samples_.Output(), nullptr, nullptr));
        Check(ZelMatch_CreateTemplateSub(module_, kZelEnrolResetEngine, nullptr, nullptr, nullptr));
      }
      // A frame may only show that the hand is at rest; a live sensor would deliver the next one.
      uint32_t framesLeft = 2 * Flag(kZelFlagCapturesPerTemplate);
      do {
        const InputBIR samples = samples_.Input();
        Check(ZelMatch_CreateTemplate(module_, &capture, &samples, samples_.Output()));
      } while (--framesLeft > 0 && WantsAnotherFrame(samples_.Status()));
      if (samples_.Status().type != kZelStatusAccepted) return;
      InputBIR input = capture;
      InputBIR samples = samples_.Input();
      Check(ZelMatch_CreateTemplateSub(module_, kZelEnrolCompleteCapture, &input, &samples, nullptr));
    });
  }

  void MakeTemplates() {
    Guard([&] {
      BIR* templates = nullptr;
      BIR* descriptors = nullptr;
      const uint32_t code = ZelMatch_CreateTemplateSub(module_, kZelEnrolMakeTemplates, samples_.Get(),
                                                       &templates, &descriptors);
      const Record descriptorOwner(module_, descriptors);
      Record made(module_, templates);
      Check(code);
      Expect(templates != nullptr, "a record beside success");
      templates_ = std::move(made);
    });
  }

 private:
  static bool WantsAnotherFrame(const ZelRecordStatus& status) {
    return status.guidance == kZelGuidanceHoldStill || status.guidance == kZelGuidanceCaptureAgain;
  }

  static void Check(uint32_t code) {
    if (code != kZelOk) throw example::Error("enrolment", code);
  }

  template <typename Call>
  void Guard(Call call) {
    try {
      call();
    } catch (const example::Error&) {
      refused_ = true;
    }
  }

  uint32_t Flag(int32_t flag) const { return ZelMatch_GetFlags(module_, flag); }

  uint32_t Usable() const {
    uint32_t usable = 0;
    if (samples_.Get() == nullptr ||
        ZelMatch_GetBIRInfo(module_, kZelInfoUsableSamples, samples_.Get(), &usable, nullptr) != kZelOk) {
      return 0;
    }
    return usable;
  }

  bool Hopeless() const {
    return samples_.Get() != nullptr &&
           samples_.Blocks().size() >= Flag(kZelFlagTemplatesPerEnrolment) + kSpareSamples;
  }

  ZelModule module_;
  const Shots& palm_;
  Record samples_;
  size_t next_ = 0;
  bool refused_ = false;
  std::optional<Record> templates_;
};

/// Each palm alone, each in its own run, matches its own probe and not the other's: otherwise neither a
/// match nor its absence would say anything about the shared run.
void ExpectSoundPalms(const std::array<Shots, kPalmCount>& palms) {
  const example::Session module;
  Prepare(module, 3);
  for (size_t owner = 0; owner < kPalmCount; ++owner) {
    Enrolling enrolling(module, palms[owner]);
    {
      const example::Run run(module, kZelProcessEnrol);
      while (enrolling.GoesOn()) enrolling.Present();
      enrolling.MakeTemplates();
    }
    Expect(enrolling.Templates().has_value(), "each palm enrols alone");
    for (size_t other = 0; other < kPalmCount; ++other) {
      const uint32_t level = other == owner ? kOwnFarLevel : kLoosestFarLevel;
      Expect(Verify(module, palms[other].probe, *enrolling.Templates(), level) == (other == owner ? 1U : 0U),
             "each palm alone matches its own probe only");
    }
  }
}

const std::array<Shots, kPalmCount>& Palms() {
  static const std::array kPalms = [] {
    std::array<Shots, kPalmCount> palms;
    const example::Session module;
    const example::Run run(module, kZelProcessVerify);
    for (size_t i = 0; i < kPalmCount; ++i) {
      for (const uint64_t seed : {1, 2, 3, 4, 5})
        palms[i].enrolment.push_back(CaptureOf(kIdentities[i], seed));
      const Record probe = example::ProcessProbe(module, CaptureOf(kIdentities[i], 11));
      Expect(probe.Accepted(), "the fixture's probes are accepted");
      palms[i].probe.assign(probe.Data().begin(), probe.Data().end());
    }
    return palms;
  }();
  [[maybe_unused]] static const bool sound = (ExpectSoundPalms(kPalms), true);
  return kPalms;
}

void Play(const std::array<Shots, kPalmCount>& palms, Choices& choose) {
  const example::Session module;
  Prepare(module, 1 + choose.Below(3));
  if (choose.OneIn(2)) ZelMatch_SetFlags(module, kZelFlagHostCompletesCapture, 0);

  std::array<Enrolling, kPalmCount> enrolling{Enrolling(module, palms[0]), Enrolling(module, palms[1])};
  {
    const example::Run run(module, kZelProcessEnrol);
    // The input picks whose capture comes next, and when a finished palm's templates are made. Without
    // input the first palm enrols, and then the second.
    for (int step = 0; step < kMaxSteps; ++step) {
      std::vector<Enrolling*> active;
      for (Enrolling& palm : enrolling) {
        if (palm.Finished() || palm.GoesOn()) active.push_back(&palm);
      }
      if (active.empty()) break;
      Enrolling& next = *active[choose.Below(active.size())];
      if (next.GoesOn()) {
        next.Present();
      } else if (active.size() == 1 || !choose.OneIn(4)) {
        next.MakeTemplates();
      }
    }
    for (Enrolling& palm : enrolling) {
      if (palm.Finished()) palm.MakeTemplates();
    }
  }

  for (size_t owner = 0; owner < kPalmCount; ++owner) {
    const std::optional<Record>& templates = enrolling[owner].Templates();
    if (!templates) continue;
    Expect(Verify(module, palms[1 - owner].probe, *templates, kLoosestFarLevel) == 0,
           "a palm's templates never match another palm's probe");
    Expect(Verify(module, palms[owner].probe, *templates, kOwnFarLevel) == 1,
           "a palm's templates match its own probe");
  }
}

}  // namespace
}  // namespace kel::fuzz

// The fixtures take seconds, which must not count against the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::Palms();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kel::fuzz;
  Choices choose(data, size);
  // Every call follows the documented order, so no failure may end the play before its checks.
  const kel::test::MemoryWatch memory;
  Play(Palms(), choose);
  Expect(memory.Balanced(), "every block goes back to its own family");
  return 0;
}
