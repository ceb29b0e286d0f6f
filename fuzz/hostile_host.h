// What the fuzzers that play a host share: choices drawn from the input, and the matching calls with the
// promises that hold whatever they are given.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <vector>

#include "host/example_settings.h"
#include "host/records.h"
#include "host/session.h"
#include "support/memory_watch.h"

namespace kel::fuzz {

using Block = std::vector<uint8_t>;

inline void Expect(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken promise: %s\n", promise);
  std::abort();
}

/// Once the input is used up every choice is the first one, which is always the harmless one.
class Choices : public FuzzedDataProvider {
 public:
  using FuzzedDataProvider::FuzzedDataProvider;

  uint32_t Below(size_t count) {
    return ConsumeIntegralInRange<uint32_t>(0, static_cast<uint32_t>(count - 1));
  }
  bool OneIn(uint32_t count) { return Below(count) == count - 1; }
  uint8_t Byte() { return ConsumeIntegral<uint8_t>(); }

  template <typename T>
  T Among(std::initializer_list<T> values) {
    return values.begin()[Below(values.size())];
  }

  /// Mostly small, and often at the edge of a type.
  uint32_t Word() {
    if (!OneIn(2)) return Below(6);
    if (!OneIn(2)) return Byte();
    if (OneIn(4)) return ConsumeIntegral<uint32_t>();
    return Among<uint32_t>(
        {256, 480, 640, 32767, 65535, 65536, INT32_MAX, 1U << 31, UINT32_MAX - 1, UINT32_MAX});
  }

  uint32_t FarLevel() { return OneIn(32) ? Word() : Below(kZelFarLevelCount); }
};

/// The example settings with the ways of matching drawn: in turn or at once, by one thread or two, the
/// second stage and the card mode.
inline ModuleSettings DrawMatchingSettings(Choices& choose) {
  ModuleSettings settings = example::MakeExampleSettings();
  settings.sequentialIdentify = choose.OneIn(4);
  settings.workers.workerCount = choose.OneIn(4) ? 2 : 0;
  settings.secondStage = choose.Below(8);
  settings.cardMode = choose.Below(2);
  return settings;
}

/// A hand held flat and still over the middle of the image, as a host reports it beside a capture.
inline constexpr ZelHandPose kHeldPose{.position = {0, 0, 5},
                                       .scale = 1,
                                       .handClass = -1,
                                       .measuredBeamCount = kZelBeamCount,
                                       .beamDistances = {55, 55, 55, 55},
                                       .handBox = {195, 465, 110, 380}};

/// Runs `play`, which makes and frees its own module, and expects all memory back in its family.
template <typename Play>
void PlayWithoutLeaks(Play play) {
  const test::MemoryWatch memory;
  try {
    play();
  } catch (const example::Error&) {
    // The example host gives up at the first code that it does not like.
  }
  Expect(memory.Balanced(), "every block goes back to its own family");
}

struct Verdict {
  uint32_t code = 0;
  uint32_t matched = 0;
};

/// Verifies `probe` against `enrolled` at `level`, and expects what holds whatever the records are.
inline Verdict VerifyRecords(ZelModule module, const example::Record& probe, const example::Record& enrolled,
                             uint32_t level) {
  const InputBIR probeInput = probe.Input();
  const InputBIR enrolledInput = enrolled.Input();
  MatchOutcome outcome{};
  MatchOutcome* const outcomeAt = &outcome;
  uint32_t matched = 1;
  uint32_t farWord = 0;
  const uint32_t code = ZelMatch_VerifyMatch(module, &level, nullptr, nullptr, &probeInput, &enrolledInput,
                                             nullptr, &matched, &farWord, nullptr, nullptr, &outcomeAt);
  Expect(matched == 0 || (matched == 1 && code == kZelOk), "no match beside an error code");
  Expect(matched == 0 || outcome.valid == 1, "a match has been scored");
  return {code, matched};
}

inline void TryVerify(ZelModule module, const example::Record& probe, const example::Record& enrolled,
                      Choices& choose) {
  VerifyRecords(module, probe, enrolled, choose.FarLevel());
}

/// How a gallery is searched.
struct Search {
  uint32_t level = 0;
  uint32_t useIndex = 0;
  uint32_t capacity = 0;
};

inline Search DrawSearch(Choices& choose) {
  Search search;
  search.level = choose.FarLevel();
  search.useIndex = choose.Below(2);
  search.capacity = choose.Below(4);
  return search;
}

struct Hits {
  uint32_t code = 0;
  uint32_t count = 0;
  bool listed = false;  ///< A list came back.
  uint32_t firstHitNumber = 0;
};

/// Searches `records` for `probe`, and for `secondProbe` when there is one; expects what holds whatever the
/// records are, and releases the results.
inline Hits IdentifyRecords(ZelModule module, const example::Record& probe,
                            const example::Record* secondProbe, std::span<BIR* const> records,
                            std::span<const uint8_t* const> cardVectors, const Search& search) {
  const CandidateSet set{static_cast<uint32_t>(records.size()), records.data()};
  const InputCandidates candidates{0, &set};
  const InputBIR first = probe.Input();
  const InputBIR second = secondProbe != nullptr ? secondProbe->Input() : InputBIR{};
  std::vector<MatchOutcome> outcomes(records.size());
  std::vector<MatchOutcome*> outcomesAt;
  for (MatchOutcome& outcome : outcomes) outcomesAt.push_back(&outcome);

  uint32_t count = 1;
  CandidateResult** list = nullptr;
  std::vector<uint32_t> hitNumbers(std::max(search.capacity, 1U), 1);
  const uint32_t code =
      ZelMatch_IdentifyMatch(module, &search.level, nullptr, nullptr, &first, &candidates, 0, search.useIndex,
                             search.capacity, &count, &list, hitNumbers.data(), outcomesAt.data(), 0,
                             cardVectors.data(), secondProbe != nullptr ? &second : nullptr);
  Expect(code == kZelOk || count == 0, "no hit beside an error code");
  Expect((count == 0) == (list == nullptr) && (count == 0) == (hitNumbers[0] == 0), "the outputs agree");
  Expect(search.capacity == 0 || count <= search.capacity, "no more hits than asked for");
  for (const CandidateResult* hit : std::span(list, count)) {
    Expect(*hit->candidateInfo < records.size() && records[*hit->candidateInfo] != nullptr,
           "a hit is a candidate");
  }
  const Hits hits{code, count, list != nullptr, hitNumbers[0]};
  ZelMatch_ProcessSub(module, kZelCommandReleaseResults, list, reinterpret_cast<void*>(uintptr_t{count}),
                      nullptr);
  return hits;
}

inline void TryIdentify(ZelModule module, const example::Record& probe, const example::Record& secondProbe,
                        std::span<BIR* const> records, Choices& choose) {
  const Search search = DrawSearch(choose);
  const Block cardVector(kZelCardVectorSize, choose.Byte());
  const std::vector<const uint8_t*> cardVectors(records.size(),
                                                choose.OneIn(8) ? nullptr : cardVector.data());
  IdentifyRecords(module, probe, choose.OneIn(2) ? &secondProbe : nullptr, records, cardVectors, search);
}

/// Asks for the descriptors of the last comparison, and for their weights.
inline void TryDescriptors(ZelModule module, Choices& choose) {
  Block vector(kZelDescriptorSize);
  int32_t size = 0;
  ZelMatch_ProcessSub(module, kZelCommandMakeDescriptors, &size, vector.data(), nullptr);
  size = static_cast<int32_t>(kZelDescriptorSize - choose.Below(3));
  Block weights(size);
  ZelMatch_ProcessSub(module, kZelCommandGetDescriptorWeights, &size, weights.data(), nullptr);
}

/// Returns the record to be stored, if there is one.
inline example::Record TryMakeTemplates(ZelModule module, const example::Record& samples) {
  BIR* templates = nullptr;
  BIR* descriptors = nullptr;
  const uint32_t code =
      ZelMatch_CreateTemplateSub(module, kZelEnrolMakeTemplates, samples.Get(), &templates, &descriptors);
  const example::Record descriptorOwner(module, descriptors);
  Expect(code == kZelOk || (templates == nullptr && descriptors == nullptr),
         "no record beside an error code");
  return example::Record(module, templates);
}

/// Sends one of the commands that take a record and leave it in being.
inline void TryRecordCommand(ZelModule module, example::Record& record, Choices& choose) {
  uint32_t word = 0;
  const uint8_t* sample = nullptr;
  int32_t keep = 1;
  BIRHandle handle = record.Handle();
  switch (choose.Below(7)) {
    case 0:
      ZelMatch_ProcessSub(module, kZelCommandRearmRecord, &handle, nullptr, nullptr);
      break;
    case 1:
      ZelMatch_ProcessSub(module, kZelCommandReleaseRawCaptures, record.Get(), nullptr, nullptr);
      break;
    case 2:
      ZelMatch_ProcessSub(module, kZelCommandEmptyRecord, &handle, nullptr, nullptr);
      break;
    case 3:
      ZelMatch_ProcessSub(module, kZelCommandReleaseRecord, &handle, &keep, nullptr);
      break;
    case 4:
      ZelMatch_GetBIRInfo(module, kZelInfoUsableSamples, record.Get(), &word, nullptr);
      break;
    case 5:
      ZelMatch_CreateTemplateSub(module, kZelEnrolGetSampleState, &word, nullptr, nullptr);
      break;
    default:
      if (ZelMatch_CreateTemplateSub(module, kZelEnrolGetFirstSample, record.Get(), &word, &sample) ==
          kZelOk) {
        const example::ByteSpan data = record.Data();
        Expect(word == 0 || (sample >= data.data() && sample + word <= data.data() + data.size()),
               "a sample lies inside its record");
      }
  }
}

}  // namespace kel::fuzz
