/*
 * Supplies the tests with templates of rendered palms and with calls that compare them. TemplateOf
 * makes a template on first request and keeps it for later ones, and enrolments and galleries are
 * built from these. CallVerify and CallIdentify turn the bytes into records of the module under
 * test, keep those alive through the call and return plain values that need no release.
 * AbortScript answers the module's abort polls from a function for as long as it lives, so the
 * module must outlive it.
 */
#include "end_to_end/comparisons.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "end_to_end/captures.h"
#include "host/probe.h"
#include "host/session.h"
#include "support/beam_sensor.h"

namespace kel::test {
namespace {

Template MakeTemplate(int palm, int shot, Stages stages) {
  const example::Session session(kBeamSensor);
  CameraCalibration calibration = RenderedCalibration();
  ZelMatch_SetParams(session, kZelParamCameraCalibration, &calibration, sizeof calibration);
  ZelMatch_SetFlags(session, kZelFlagTemplateFormat, 1);
  ZelMatch_SetFlags(session, kZelFlagVerifyLineMapMode, stages == Stages::kTwo ? 1 : 0);

  const example::Run run(session, kZelProcessVerify);
  const palm::Palm hand(palm + 1);
  // A palm has seeds of its own as long as shot stays below 100: shot 1 of palm 2 gets 201. Both
  // images share the pose, so they show the hand in one position.
  const palm::Shot pose = palm::RandomShot(100 * palm + shot);
  const palm::Image lit = palm::Render(hand, pose);
  const palm::Image spots = palm::RenderDistanceImage(hand, pose);
  const example::Capture capture(example::Planes{.palm = lit.pixels, .distance = spots.pixels});
  const example::Record probe = example::ProcessProbe(session, capture);
  if (!probe.Accepted()) throw std::runtime_error("a rendered shot was refused");
  const example::ByteSpan block = probe.Blocks().front();
  return {block.begin(), block.end()};
}

// The callback is a plain function pointer and cannot carry a script, so it finds the script here.
// Polls must come on the thread that built it.
thread_local AbortScript* currentScript = nullptr;

}  // namespace

const Template& TemplateOf(int palm, int shot, Stages stages) {
  // Searches that run side by side may each be the first to ask for a template.
  static std::mutex making;
  static std::map<std::tuple<int, int, Stages>, Template> made;
  const std::lock_guard lock(making);
  // References into a std::map survive later insertions, so callers can keep the result after the
  // lock is released. If MakeTemplate throws, the entry stays empty and the next request tries
  // again.
  Template& bytes = made[{palm, shot, stages}];
  if (bytes.empty()) bytes = MakeTemplate(palm, shot, stages);
  return bytes;
}

Templates EnrolmentOf(int palm) { return {TemplateOf(palm, 1), TemplateOf(palm, 2)}; }

std::vector<Templates> GalleryOf(int count) {
  std::vector<Templates> gallery(count);
  for (int palm = 0; palm < count; ++palm) gallery[palm] = EnrolmentOf(palm);
  return gallery;
}

example::Record RecordOf(ZelModule module, const Templates& templates) {
  const std::vector<example::ByteSpan> blocks(templates.begin(), templates.end());
  return example::Record::FromBlocks(module, blocks);
}

AbortScript::AbortScript(ZelModule module, std::function<uint32_t(int)> answer)
    : module_(module), answer_(std::move(answer)) {
  currentScript = this;
  const ZelAbortCallback poll = [](uint64_t, uint32_t) {
    return currentScript->answer_(++currentScript->polls_);
  };
  ZelMatch_SetParams(module_, kZelParamAbortCallback, reinterpret_cast<void*>(poll), sizeof poll);
}

// Polls count from 1: with a poll of 3 the module hears 0, 0, the answer, and then 0 again.
AbortScript::AbortScript(ZelModule module, int poll, uint32_t answer)
    : AbortScript(module, [=](int number) { return number == poll ? answer : 0; }) {}

AbortScript::~AbortScript() { ZelMatch_SetParams(module_, kZelParamAbortCallback, nullptr, sizeof(void*)); }

VerifyAnswer VerifyRecords(ZelModule module, const InputBIR& probe, const InputBIR& enrolled,
                           uint32_t level) {
  VerifyAnswer answer;
  MatchOutcome* outcome = &answer.outcome;
  answer.code = ZelMatch_VerifyMatch(module, &level, nullptr, nullptr, &probe, &enrolled, nullptr,
                                     &answer.matched, &answer.farWord, nullptr, nullptr, &outcome);
  return answer;
}

VerifyAnswer CallVerify(ZelModule module, const Template& probe, const Templates& enrolled, uint32_t level) {
  const example::Record probeRecord = RecordOf(module, {probe});
  const example::Record enrolledRecord = RecordOf(module, enrolled);
  return VerifyRecords(module, probeRecord.Input(), enrolledRecord.Input(), level);
}

IdentifyAnswer CallIdentify(ZelModule module, const Template& probe, const std::vector<Templates>& candidates,
                            const IdentifyOptions& options) {
  IdentifyAnswer answer;
  // Sized before the loop, which takes the addresses of its elements. Growing it later would leave
  // those pointers dangling.
  answer.outcomes.resize(candidates.size());
  std::vector<example::Record> owners;
  std::vector<BIR*> records;
  std::vector<MatchOutcome*> outcomes;
  for (const Templates& templates : candidates) {
    // Until the push at the end of the pass, the size of records is the index of the current
    // candidate.
    const bool given =
        std::ranges::find(options.withoutOutcome, records.size()) == options.withoutOutcome.end();
    // A candidate without templates becomes a null record or, if listed in emptyRecords, a record
    // without blocks.
    const bool present = !templates.empty() || std::ranges::count(options.emptyRecords, records.size()) != 0;
    outcomes.push_back(given ? &answer.outcomes[records.size()] : nullptr);
    records.push_back(present ? owners.emplace_back(RecordOf(module, templates)).Get() : nullptr);
  }
  const CandidateSet set{static_cast<uint32_t>(records.size()), records.data()};
  const InputCandidates input{0, &set};
  const InputBIR first = owners.emplace_back(RecordOf(module, {probe})).Input();
  const InputBIR second =
      owners.emplace_back(RecordOf(module, {options.secondProbe.value_or(probe)})).Input();

  // Not null on entry, so a search without hits has to set the list to null itself.
  CandidateResult* stale = nullptr;
  CandidateResult** list = &stale;
  uint32_t count = kRubbish;
  // The filler marks slots that the search did not write, which are dropped afterwards. The spare
  // slot at the end lets one number too many show up.
  answer.hitNumbers.assign(candidates.size() + 1, kRubbish);
  answer.code =
      ZelMatch_IdentifyMatch(module, &options.level, nullptr, nullptr, &first, &input, 0, options.useIndex,
                             options.capacity, &count, &list, answer.hitNumbers.data(), outcomes.data(),
                             options.timeLimit, nullptr, options.secondProbe ? &second : nullptr);
  std::erase(answer.hitNumbers, kRubbish);
  EXPECT_EQ(list == nullptr, count == 0);
  for (const CandidateResult* hit : std::span(list, count)) {
    answer.positions.push_back(*hit->candidateInfo);
    answer.scores.push_back(ZelMatch_ConvFAR2Similarity(module, hit->farWord));
  }
  // Releases the hits only after their positions and scores have been copied out.
  EXPECT_EQ(ZelMatch_ProcessSub(module, kZelCommandReleaseResults, list,
                                reinterpret_cast<void*>(uintptr_t{count}), nullptr),
            kZelOk);
  return answer;
}

ComparisonLog TakeComparisonLog(Host& host) {
  ZelMatch_ProcessSub(host, kZelCommandDeliverLogs, nullptr, nullptr, nullptr);
  return host.matchLogs.back().comparison;
}

ModuleSettings SettingsFor(SearchMode mode) {
  ModuleSettings settings = example::MakeExampleSettings();
  // The modes differ only in the search path and the workers. The limits below are off in each of
  // them, so they cannot make the results of two modes differ.
  settings.sequentialIdentify = mode == SearchMode::kSequential;
  settings.n1LevelGap = kZelLimitOff;
  settings.cutoff = {kZelLimitOff, kZelLimitOff, kZelLimitOff};
  if (mode == SearchMode::kPool) {
    settings.workers.workerCount = 4;
    settings.workers.waitSlice = 1;
    settings.workers.stopGrace = 0;
  }
  return settings;
}

}  // namespace kel::test
