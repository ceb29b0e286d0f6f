// One module called from two threads at once, and from callbacks on the caller's thread and on a worker's. A
// call runs alone, or is answered from a callback of the call under way because it only reads, or is refused
// with kZelErrorArgument having changed nothing; no pairing may corrupt the module. The sanitizer builds make
// the most of these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "host/enrolment.h"
#include "host/probe.h"
#include "host/session.h"

namespace kel::test {
namespace {

using Codes = std::set<uint32_t>;

const Codes kAloneOrRefused{kZelOk, kZelErrorArgument};

/// A record that the host built on a copy of another's data, so that the companion library knows nothing of
/// it and the module forgets it as each call returns.
class HostBuilt {
 public:
  explicit HostBuilt(const example::Record& made)
      : bytes_(made.Data().begin(), made.Data().end()),
        record_{.length = static_cast<uint32_t>(kZelBirHeaderSize + bytes_.size()), .data = bytes_.data()} {}
  HostBuilt(const HostBuilt&) = delete;
  HostBuilt& operator=(const HostBuilt&) = delete;

  InputBIR Input() { return {kZelInputRecord, &record_}; }

 private:
  std::vector<uint8_t> bytes_;
  BIR record_;
};

struct Verdict {
  uint32_t code = kRubbish;
  uint32_t matched = kRubbish;
  uint32_t farWord = kRubbish;
  friend bool operator==(const Verdict&, const Verdict&) = default;
};

Verdict Verify(ZelModule module, HostBuilt& probe, HostBuilt& enrolled) {
  const VerifyAnswer answer = VerifyRecords(module, probe.Input(), enrolled.Input());
  return {answer.code, answer.matched, answer.farWord};
}

/// Two probes of palm 0, one for each thread, with its owner's templates and a stranger's, all built by the
/// host before any other thread calls the module: the companion's records are made and freed through it.
struct VerifyingHost {
  VerifyingHost() {
    const example::Record madeProbe = RecordOf(host, {TemplateOf(0, 0)});
    const example::Record madeOwner = RecordOf(host, EnrolmentOf(0));
    const example::Record madeStranger = RecordOf(host, EnrolmentOf(1));
    probes.emplace_back(madeProbe);
    probes.emplace_back(madeProbe);
    enrolled.emplace_back(madeOwner);
    enrolled.emplace_back(madeStranger);
  }

  /// Verifies probe `thread` against owner and stranger in turn, `rounds` times. Every verdict must be what
  /// the call gives alone, or a refusal that matched nobody.
  Codes VerifyInTurn(size_t thread, int rounds, const std::array<Verdict, 2>& alone) {
    Codes codes;
    for (int i = 0; i < rounds; ++i) {
      const Verdict verdict = Verify(host, probes[thread], enrolled[i % 2]);
      codes.insert(verdict.code);
      if (verdict.code == kZelErrorArgument) {
        EXPECT_EQ(verdict.matched, 0U) << "round " << i;
      } else {
        EXPECT_EQ(verdict, alone[i % 2]) << "round " << i;
      }
    }
    return codes;
  }

  std::array<Verdict, 2> Alone() {
    const std::array<Verdict, 2> alone{Verify(host, probes[0], enrolled[0]),
                                       Verify(host, probes[0], enrolled[1])};
    EXPECT_EQ(alone[0].code, kZelOk);
    EXPECT_EQ(alone[0].matched, 1U);
    EXPECT_EQ(alone[1].code, kZelOk);
    EXPECT_EQ(alone[1].matched, 0U);
    return alone;
  }

  Host host{kBeamSensor};
  std::deque<HostBuilt> probes;
  std::deque<HostBuilt> enrolled;
};

constexpr int kRounds = 40;

// The reader's own answers are the module's, or refusals: the verifier holds the module at times.
TEST(SharedModule, AReaderBesideAVerifierLeavesEveryVerificationAsItIsAlone) {
  VerifyingHost verifying;
  const example::Run run(verifying.host, kZelProcessVerify);
  const std::array<Verdict, 2> alone = verifying.Alone();

  std::atomic<bool> done = false;
  std::future<Codes> reader = std::async(std::launch::async, [&] {
    Codes codes;
    while (!done) {
      uint32_t missCount = kRubbish;
      const uint32_t size = sizeof missCount;
      const uint32_t code = ZelMatch_GetParams(verifying.host, kZelParamMissCount, &missCount, &size);
      codes.insert(code);
      if (code == kZelOk) {
        EXPECT_EQ(missCount, 0U);  // The owner was found before the reader began.
      }
      const uint32_t trace = ZelMatch_GetFlags(verifying.host, kZelFlagTrace);
      EXPECT_TRUE(trace == 0 || trace == ZEL_FLAG_UNKNOWN) << trace;
    }
    return codes;
  });
  const Codes verifierCodes = verifying.VerifyInTurn(0, kRounds, alone);
  done = true;
  const Codes readerCodes = reader.get();
  EXPECT_TRUE(std::ranges::includes(kAloneOrRefused, verifierCodes));
  EXPECT_TRUE(std::ranges::includes(kAloneOrRefused, readerCodes));
  EXPECT_EQ(verifying.Alone(), alone);
}

TEST(SharedModule, TwoVerifiersEachGetTheirOwnVerdictsOrARefusal) {
  VerifyingHost verifying;
  const example::Run run(verifying.host, kZelProcessVerify);
  const std::array<Verdict, 2> alone = verifying.Alone();

  std::future<Codes> other =
      std::async(std::launch::async, [&] { return verifying.VerifyInTurn(1, kRounds, alone); });
  const Codes own = verifying.VerifyInTurn(0, kRounds, alone);
  EXPECT_TRUE(std::ranges::includes(kAloneOrRefused, own));
  EXPECT_TRUE(std::ranges::includes(kAloneOrRefused, other.get()));
  EXPECT_EQ(verifying.Alone(), alone);
}

/// A value that the host both writes and reads back, as a flag or as a parameter.
struct Setting {
  const char* name;
  uint32_t (*set)(ZelModule module, uint32_t value);
  uint32_t (*get)(ZelModule module);
};

const Setting kSettings[] = {
    {"flag",
     [](ZelModule module, uint32_t value) {
       return ZelMatch_SetFlags(module, kZelFlagTemplatesPerEnrolment, value);
     },
     [](ZelModule module) { return ZelMatch_GetFlags(module, kZelFlagTemplatesPerEnrolment); }},
    {"parameter",
     [](ZelModule module, uint32_t value) {
       double threshold = value;
       return ZelMatch_SetParams(module, kZelParamRatioThreshold, &threshold, sizeof threshold);
     },
     [](ZelModule module) {
       double threshold = -1;
       const uint32_t size = sizeof threshold;
       EXPECT_EQ(ZelMatch_GetParams(module, kZelParamRatioThreshold, &threshold, &size), kZelOk);
       return static_cast<uint32_t>(threshold);
     }},
};

// Each writer counts up values of its own, from the same moment on. A refused write changes nothing, so the
// module ends with the last value that one of them got in.
TEST(SharedModule, OfTwoWritersTheLastWriteThatGotInStays) {
  const Host host;
  for (const Setting& setting : kSettings) {
    SCOPED_TRACE(setting.name);
    std::atomic<int> waiting = 2;
    const auto write = [&](uint32_t first) {
      --waiting;
      while (waiting > 0) std::this_thread::yield();
      std::vector<uint32_t> written;
      for (uint32_t value = first; value < first + 2000; ++value) {
        const uint32_t code = setting.set(host, value);
        EXPECT_TRUE(kAloneOrRefused.contains(code)) << code;
        if (code == kZelOk) written.push_back(value);
      }
      return written;
    };
    std::future<std::vector<uint32_t>> other = std::async(std::launch::async, write, 10000);
    const std::vector<uint32_t> own = write(1000);
    const std::vector<uint32_t> others = other.get();
    ASSERT_FALSE(own.empty());
    ASSERT_FALSE(others.empty());
    const uint32_t last = setting.get(host);
    EXPECT_TRUE(last == own.back() || last == others.back()) << last;
  }
}

/// Makes a call until it is not refused; the other thread holds the module at times, and a refused call
/// changed nothing.
template <typename Call>
uint32_t UntilLetIn(Call call) {
  uint32_t code = kZelErrorArgument;
  for (int tries = 0; code == kZelErrorArgument && tries < 100000; ++tries) code = call();
  return code;
}

/// What an enrolment made of captures of one palm: each call's code and the record's status, and then its
/// data. While `shared`, another thread reads the record's status throughout.
struct EnrolledBeside {
  std::vector<uint32_t> codes;
  std::vector<StatusWords> statuses;
  std::vector<uint8_t> data;
  Codes readerCodes;
  friend bool operator==(const EnrolledBeside& a, const EnrolledBeside& b) {
    return a.codes == b.codes && a.statuses == b.statuses && a.data == b.data;
  }
};

ZelRecordStatus ReadStatus(ZelModule module, BIR* record, uint32_t& code) {
  ZelRecordStatus status{};
  uint32_t size = sizeof status;
  code = ZelMatch_GetBIRInfo(module, kZelInfoStatus, record, &status, &size);
  return status;
}

EnrolledBeside Enrol(const std::vector<example::Capture>& captures, bool shared) {
  const Host host;
  const example::Run run(host, kZelProcessEnrol);
  example::Record samples(host);
  EnrolledBeside enrolled;
  std::atomic<bool> enrolling = true;
  std::future<Codes> reader;
  for (const example::Capture& capture : captures) {
    const InputBIR input = capture.Input();
    const InputBIR record = samples.Input();
    enrolled.codes.push_back(
        UntilLetIn([&] { return ZelMatch_CreateTemplate(host, &input, &record, samples.Output()); }));
    ZelRecordStatus status{};
    enrolled.codes.push_back(UntilLetIn([&] {
      uint32_t code = kRubbish;
      status = ReadStatus(host, samples.Get(), code);
      return code;
    }));
    enrolled.statuses.push_back({status.type, status.guidance, status.action});
    if (shared && !reader.valid()) {
      reader = std::async(std::launch::async, [&host, &enrolling, record = samples.Get()] {
        Codes codes;
        while (enrolling) {
          uint32_t code = kRubbish;
          ReadStatus(host, record, code);
          codes.insert(code);
          // Nothing makes a call wait its turn: a reader that never paused could keep the enrolment out.
          std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        return codes;
      });
    }
  }
  enrolling = false;
  if (reader.valid()) enrolled.readerCodes = reader.get();
  const example::ByteSpan data = samples.Data();
  enrolled.data.assign(data.begin(), data.end());
  return enrolled;
}

// The enrolment writes the record that the reader reads, and may move its data; the reader gets in only
// between its calls, and the enrolment comes out as it does alone.
TEST(SharedModule, AReaderBesideAnEnrolmentLeavesItAsItIsAlone) {
  const std::vector<example::Capture> captures = CapturesOf(palm::Palm(2), 1, 6);
  const EnrolledBeside alone = Enrol(captures, false);
  ASSERT_FALSE(alone.data.empty());
  const EnrolledBeside shared = Enrol(captures, true);
  EXPECT_EQ(shared, alone);
  EXPECT_TRUE(std::ranges::includes(kAloneOrRefused, shared.readerCodes));
}

// A record's information is read with the trace off; the switch is the module's, and must come back on
// whichever call held the module last.
TEST(SharedModule, RecordReadsOnTwoThreadsLeaveTheTraceOn) {
  const Host host{kBeamSensor};
  const example::Record record = RecordOf(host, EnrolmentOf(0));
  ASSERT_EQ(ZelMatch_SetFlags(host, kZelFlagTrace, 1), kZelOk);
  const auto read = [&] {
    Codes codes;
    for (int i = 0; i < 20; ++i) {
      ZelRecordStatus status{};
      uint32_t size = sizeof status;
      codes.insert(ZelMatch_GetBIRInfo(host, kZelInfoStatus, record.Get(), &status, &size));
    }
    return codes;
  };
  for (int round = 0; round < 50; ++round) {
    std::future<Codes> other = std::async(std::launch::async, read);
    const Codes own = read();
    EXPECT_TRUE(std::ranges::includes(kAloneOrRefused, own));
    EXPECT_TRUE(std::ranges::includes(kAloneOrRefused, other.get()));
    ASSERT_EQ(ZelMatch_GetFlags(host, kZelFlagTrace), 1U) << "round " << round;
  }
  EXPECT_TRUE(host.traces.empty());
}

/// Identical card vectors, which the first card step accepts whenever it is answered.
struct CardStep {
  std::array<uint8_t, kZelCardVectorSize> vector{};
  std::array<uint8_t, kZelCardVectorSize> weights = [] {
    std::array<uint8_t, kZelCardVectorSize> fours{};
    fours.fill(4);
    return fours;
  }();
  CardMatchParam param{.differenceLimit = 184, .minimumCount = 0, .firstLimit = 0, .secondLimit = 0};

  uint32_t First(ZelModule module) {
    uint16_t count = 0;
    int32_t sum = 0;
    return ZelMatch_IccEmuVerify1(module, vector.data(), vector.data(), weights.data(), &count, &sum, &param);
  }
};

/// The calls that the test makes during a call: those that read, which a callback may make, and three that
/// would change what the call under way uses.
struct Calls {
  std::vector<uint32_t> codes;

  static Calls Make(ZelModule module) {
    uint32_t missCount = kRubbish;
    const uint32_t size = sizeof missCount;
    CardStep card;
    uint32_t one = 1;
    return {{ZelMatch_GetParams(module, kZelParamMissCount, &missCount, &size),
             ZelMatch_GetFlags(module, kZelFlagTrace), ZelMatch_IccEmuVerify2(module, 0, 0, 0, 1),
             ZelMatch_SetFlags(module, kZelFlagTrace, 1), card.First(module),
             ZelMatch_SetParams(module, kZelParamMissCount, &one, sizeof one)}};
  }
};

/// As a callback may make them; the trace is on during every call that the tests below make them from.
const std::vector<uint32_t> kAnsweredAsReading{kZelOk, 1, 1, kZelErrorArgument, 0, kZelErrorArgument};
/// As another thread gets them meanwhile.
const std::vector<uint32_t> kRefusedAsBusy{kZelErrorArgument, ZEL_FLAG_UNKNOWN, 0, kZelErrorArgument, 0,
                                           kZelErrorArgument};

// The card step alone accepts, so that a refusal shows as its 0 above.
TEST(SharedModule, TheCardStepAcceptsWhenItIsAnswered) {
  const Host host;
  CardStep card;
  EXPECT_EQ(card.First(host), 1U);
}

struct DuringACapture {
  static inline DuringACapture* current = nullptr;

  static uint32_t Receive(uint64_t /*context*/, int32_t kind, const void* /*data*/) {
    if (kind != kZelCallbackEvent || current == nullptr) return 0;
    DuringACapture& calls = *std::exchange(current, nullptr);
    calls.fromCallback = Calls::Make(calls.module);
    std::thread([&] {
      calls.fromAnotherThread = Calls::Make(calls.module);
      calls.freedFromAnotherThread = ZelMatch_FreeModule(calls.module);
    }).join();
    return 0;
  }

  ZelModule module = nullptr;
  Calls fromCallback;
  Calls fromAnotherThread;
  uint32_t freedFromAnotherThread = kRubbish;
};

TEST(SharedModule, DuringACallOnlyItsCallbacksMayReadAndNoOtherThreadGetsIn) {
  const Host host;
  const example::Capture capture = CaptureOf(palm::Palm{3}, 1);
  const InputBIR input = capture.Input();
  const example::Run verification(host, kZelProcessVerify);
  example::Record output(host);
  ASSERT_EQ(ZelMatch_Process(host, &input, output.Output()), kZelOk);
  ASSERT_EQ(ZelMatch_SetFlags(host, kZelFlagTrace, 1), kZelOk);

  DuringACapture calls{.module = host};
  DuringACapture::current = &calls;
  ZelMatch_SetCallBack(host, DuringACapture::Receive);
  // The frame before showed the hand in the same place, so this one is rated, and the event is sent.
  EXPECT_EQ(ZelMatch_Process(host, &input, output.Output()), kZelOk);
  ASSERT_EQ(DuringACapture::current, nullptr) << "no event was sent";
  EXPECT_EQ(calls.fromCallback.codes, kAnsweredAsReading);
  EXPECT_EQ(calls.fromAnotherThread.codes, kRefusedAsBusy);
  EXPECT_EQ(calls.freedFromAnotherThread, kZelErrorArgument);
  // Neither refused setter got in: the count is still the one that a module starts with.
  constexpr uint32_t kNoMatchYet = 6;
  EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount), kNoMatchYet);
  EXPECT_TRUE(output.Accepted());
}

// A worker that fails sends its trace texts from its own thread. The first of them also has another thread of
// the host's try the module while the search is surely under way.
struct OnAWorker {
  static inline OnAWorker* current = nullptr;

  static uint32_t Receive(uint64_t /*context*/, int32_t kind, const void* /*data*/) {
    OnAWorker* calls = current;
    if (kind != kZelCallbackTrace || calls == nullptr || std::this_thread::get_id() == calls->caller)
      return 0;
    // A call that fails traces into this callback again.
    static thread_local bool calling = false;
    if (calling) return 0;
    calling = true;
    Calls made = calls->make(calls->module);
    calling = false;
    const std::lock_guard lock(calls->mutex);
    calls->fromWorkers.push_back(std::move(made));
    if (calls->freedFromAnotherThread == kRubbish) {
      std::thread([&] {
        calls->fromAnotherThread = Calls::Make(calls->module);
        calls->freedFromAnotherThread = ZelMatch_FreeModule(calls->module);
      }).join();
    }
    return 0;
  }

  Calls (*make)(ZelModule module) = Calls::Make;  ///< What each worker's callback does.
  ZelModule module = nullptr;
  std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<Calls> fromWorkers;
  Calls fromAnotherThread;
  uint32_t freedFromAnotherThread = kRubbish;
};

/// Four workers, all of which fail an index search.
ModuleSettings WithFailingWorkers() {
  ModuleSettings settings = SettingsFor(SearchMode::kPool);
  settings.curves.thresholds[kZelCurveRowNew][4][1][5][0] = 0;
  return settings;
}

/// A search on failing workers, with `calls` made from their callbacks.
void SearchOnFailingWorkers(const Host& host, OnAWorker& calls) {
  ASSERT_EQ(ZelMatch_SetFlags(host, kZelFlagTrace, 1), kZelOk);
  calls.module = host;
  OnAWorker::current = &calls;
  ZelMatch_SetCallBack(host, OnAWorker::Receive);
  const IdentifyAnswer failed =
      CallIdentify(host, TemplateOf(0, 0), GalleryOf(3), {.useIndex = true, .level = 0});
  OnAWorker::current = nullptr;
  EXPECT_EQ(failed.code, kZelErrorInternal);
}

TEST(SharedModule, AWorkersCallbackMayOnlyRead) {
  const Host host(kBeamSensor, WithFailingWorkers());
  OnAWorker calls;
  SearchOnFailingWorkers(host, calls);
  ASSERT_FALSE(calls.fromWorkers.empty());
  for (const Calls& made : calls.fromWorkers) EXPECT_EQ(made.codes, kAnsweredAsReading);
}

// The host's other thread is none of the workers, though the module has them; the module outlives the try.
TEST(SharedModule, DuringASearchOnWorkersNoOtherThreadGetsIn) {
  const Host host(kBeamSensor, WithFailingWorkers());
  OnAWorker calls;
  SearchOnFailingWorkers(host, calls);
  EXPECT_EQ(calls.fromAnotherThread.codes, kRefusedAsBusy);
  EXPECT_EQ(calls.freedFromAnotherThread, kZelErrorArgument);
}

uint32_t GetSampleFlags(ZelModule module) {
  std::array<uint32_t, 1 + 3> words{};
  const uint32_t size = sizeof words;
  return ZelMatch_GetParams(module, kZelParamSampleFlags, words.data(), &size);
}

// The sample flags are the engine's, and it records a refusal of them in itself: workers that asked for them
// at once would write that record all together.
TEST(SharedModule, ACallbackIsRefusedTheSampleFlags) {
  const Host host(kBeamSensor, WithFailingWorkers());
  ZelMatch_SetFlags(host, kZelFlagSampleSlots, 1);
  ASSERT_EQ(host.SetParameter(kZelParamQuantityReference, std::array<uint32_t, 3>{100, 100, 100}), kZelOk);
  {
    example::Enrolment enrolment(host);
    for (int sample = 0; sample < 3; ++sample) enrolment.Present(CaptureOf(palm::Palm(1), 1));
    ASSERT_TRUE(enrolment.Finished());
  }
  // The next enrolment has rated none of its samples yet, and the engine refuses their flags.
  const example::Run next(host, kZelProcessEnrol);
  EXPECT_EQ(GetSampleFlags(host), kZelErrorProcessing);
  EXPECT_EQ(host.TakeErrorDetails().size(), 1U);

  OnAWorker calls{.make = [](ZelModule module) { return Calls{{GetSampleFlags(module)}}; }};
  SearchOnFailingWorkers(host, calls);
  ASSERT_FALSE(calls.fromWorkers.empty());
  for (const Calls& made : calls.fromWorkers) EXPECT_EQ(made.codes, std::vector<uint32_t>{kZelErrorArgument});
  EXPECT_EQ(GetSampleFlags(host), kZelErrorProcessing);
}

// The workers read the request as they take each candidate, while another thread may set it at any moment:
// the search ends with all its hits or with none, and the next one, once the request is cleared, finds them
// all.
TEST(SharedModule, AnAbortRequestFromAnotherThreadStopsTheWorkersAtAnyMoment) {
  const Host host(kBeamSensor, SettingsFor(SearchMode::kPool));
  const std::vector<Templates> gallery = GalleryOf(8);
  const IdentifyAnswer alone = CallIdentify(host, TemplateOf(0, 0), gallery, {.useIndex = true});
  ASSERT_EQ(alone.positions, std::vector<uint32_t>{0});
  for (int round = 0; round < 12; ++round) {
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(500 * round));
      EXPECT_EQ(ZelMatch_ProcessSub(host, kZelCommandRequestAbort, nullptr, nullptr, nullptr), kZelOk);
    });
    const IdentifyAnswer answer = CallIdentify(host, TemplateOf(0, 0), gallery, {.useIndex = true});
    other.join();
    EXPECT_EQ(answer.code, kZelOk) << "round " << round;
    EXPECT_TRUE(answer.positions == alone.positions || answer.Empty()) << "round " << round;
    ASSERT_EQ(ZelMatch_ProcessSub(host, kZelCommandClearAbort, nullptr, nullptr, nullptr), kZelOk);
  }
  EXPECT_EQ(CallIdentify(host, TemplateOf(0, 0), gallery, {.useIndex = true}).positions, alone.positions);
}

}  // namespace
}  // namespace kel::test
