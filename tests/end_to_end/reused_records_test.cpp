// Record data that a host rewrites between calls, and records that the host builds itself: what the module
// keeps of one record's earlier content must decide nothing about its present content, nor about another
// record that comes to lie at the same address.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "host/session.h"

namespace kel::test {
namespace {

constexpr size_t kCapacity = 8192;

/// The data of a record with these templates as its blocks, as a little-endian host writes it.
std::vector<uint8_t> RecordData(const Templates& blocks) {
  std::vector<uint8_t> data{'P', 0, 1, 0, 0xFF, 0xFF, static_cast<uint8_t>(blocks.size()), 0};
  data.resize(data.size() + 4 * blocks.size());
  for (const Template& block : blocks) {
    data.push_back(static_cast<uint8_t>(block.size()));
    data.push_back(static_cast<uint8_t>(block.size() >> 8));
  }
  for (const Template& block : blocks) data.insert(data.end(), block.begin(), block.end());
  return data;
}

/// Who knows the record: the companion library, which gave it a handle, or only the host, which built the
/// `BIR` itself.
enum class Maker { kCompanion, kHost };

/// A record whose data the host overwrites in place with the data of a record of other blocks.
class RewrittenRecord {
 public:
  explicit RewrittenRecord(Maker maker) {
    if (maker == Maker::kHost) {
      own_.data = static_cast<uint8_t*>(LLCMAlloc(kCapacity));
      record_ = &own_;
    } else {
      const std::vector<uint8_t> room(kCapacity);
      EXPECT_EQ(Zel_CreateBIR(room.data(), kCapacity, &handle_), kZelOk);
      EXPECT_EQ(Zel_GetBIRFromHandle(handle_, &record_), kZelOk);
    }
    Load({});
  }
  RewrittenRecord(const RewrittenRecord&) = delete;
  RewrittenRecord& operator=(const RewrittenRecord&) = delete;
  ~RewrittenRecord() {
    if (handle_ != 0) {
      Zel_FreeBIR(handle_);
    } else {
      LLCSafeFree(own_.data);
    }
  }

  void Load(const Templates& blocks) const {
    const std::vector<uint8_t> data = RecordData(blocks);
    ASSERT_LE(data.size(), kCapacity);
    std::memcpy(record_->data, data.data(), data.size());
    record_->length = static_cast<uint32_t>(kZelBirHeaderSize + data.size());
  }

  BIR* Get() const { return record_; }
  InputBIR Input() const { return {kZelInputRecord, record_}; }

 private:
  BIR own_{};
  BIR* record_ = nullptr;
  BIRHandle handle_ = 0;
};

uint32_t Verify(ZelModule module, const InputBIR& probe, const InputBIR& enrolled) {
  const VerifyAnswer answer = VerifyRecords(module, probe, enrolled);
  EXPECT_EQ(answer.code, kZelOk);
  return answer.matched;
}

/// The positions of the hits.
std::vector<uint32_t> Identify(ZelModule module, const InputBIR& probe, std::vector<BIR*> gallery,
                               bool useIndex) {
  const uint32_t level = 2;
  std::vector<MatchOutcome> outcomes(gallery.size());
  std::vector<MatchOutcome*> outcomePointers;
  for (MatchOutcome& outcome : outcomes) outcomePointers.push_back(&outcome);
  const CandidateSet set{static_cast<uint32_t>(gallery.size()), gallery.data()};
  const InputCandidates candidates{0, &set};
  std::vector<uint32_t> hitNumbers(gallery.size() + 1);
  CandidateResult** list = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(
      ZelMatch_IdentifyMatch(module, &level, nullptr, nullptr, &probe, &candidates, 0, useIndex ? 1 : 0, 0,
                             &count, &list, hitNumbers.data(), outcomePointers.data(), 0, nullptr, nullptr),
      kZelOk);
  std::vector<uint32_t> positions;
  for (const CandidateResult* hit : std::span(list, count)) positions.push_back(*hit->candidateInfo);
  ZelMatch_ProcessSub(module, kZelCommandReleaseResults, list, reinterpret_cast<void*>(uintptr_t{count}),
                      nullptr);
  return positions;
}

class RewrittenData : public testing::TestWithParam<std::tuple<Maker, SearchMode>> {};

// Every call reads the templates that the data holds now, whichever palm's the same address held before.
TEST_P(RewrittenData, IsMatchedAsItIsNow) {
  const auto [maker, mode] = GetParam();
  Host host{kBeamSensor, SettingsFor(mode)};
  const std::vector<example::Record> gallery = [&] {
    std::vector<example::Record> records;
    for (int palm = 0; palm < 3; ++palm) records.push_back(RecordOf(host, EnrolmentOf(palm)));
    return records;
  }();
  std::vector<BIR*> candidates;
  for (const example::Record& record : gallery) candidates.push_back(record.Get());

  const RewrittenRecord probe(maker);
  const RewrittenRecord enrolled(maker);
  const bool useIndex = mode == SearchMode::kIndex || mode == SearchMode::kPool;
  const example::Run run(host, kZelProcessIdentify);
  for (const int palm : {0, 1, 0, 2}) {
    probe.Load({TemplateOf(palm, 0)});
    EXPECT_EQ(Identify(host, probe.Input(), candidates, useIndex),
              std::vector<uint32_t>{static_cast<uint32_t>(palm)})
        << "palm " << palm;
    for (const int other : {0, 1}) {
      enrolled.Load(EnrolmentOf(other));
      EXPECT_EQ(Verify(host, probe.Input(), enrolled.Input()), palm == other ? 1U : 0U)
          << "palm " << palm << " against " << other;
    }
  }
}

std::string NameOf(const testing::TestParamInfo<RewrittenData::ParamType>& info) {
  constexpr std::array<const char*, 4> kModes{"Plain", "Sequential", "Index", "Pool"};
  const auto [maker, mode] = info.param;
  return std::string(maker == Maker::kHost ? "HostBuilt" : "Companion") +
         kModes.at(static_cast<size_t>(mode));
}

INSTANTIATE_TEST_SUITE_P(EveryMakerAndSearch, RewrittenData,
                         testing::Combine(testing::Values(Maker::kCompanion, Maker::kHost),
                                          testing::Values(SearchMode::kPlain, SearchMode::kSequential,
                                                          SearchMode::kIndex, SearchMode::kPool)),
                         NameOf);

ZelRecordStatus StatusOf(ZelModule module, BIR* record) {
  ZelRecordStatus status{kRubbish, kRubbish, kRubbish};
  EXPECT_EQ(ZelMatch_GetBIRInfo(module, kZelInfoStatus, record, &status, nullptr), kZelOk);
  return status;
}

ZelRecordImage ImageOf(ZelModule module, BIR* record) {
  ZelRecordImage image{kRubbish, kRubbish, nullptr};
  EXPECT_EQ(ZelMatch_GetBIRInfo(module, kZelInfoImage, record, &image, nullptr), kZelOk);
  return image;
}

/// An enrolment run into a record that the host built.
struct HostBuiltEnrolment {
  Host host;
  const RewrittenRecord own{Maker::kHost};
  const example::Run run{host, kZelProcessEnrol};

  /// Gives the run a capture of palm 1 for `own`; the capture is freed before this returns.
  uint32_t GiveCapture() const {
    const example::Capture capture = CaptureOf(palm::Palm{1}, 1);
    const InputBIR captureInput = capture.Input();
    const InputBIR ownInput = own.Input();
    return ZelMatch_CreateTemplate(host, &captureInput, &ownInput, nullptr);
  }
};

// A record that the host built shows nothing that the module learnt while another record lay at its address:
// here the status and the capture of an enrolment that the earlier one was given, even once that capture has
// been freed.
TEST(HostBuiltRecords, ShowNothingOfAnEarlierOneAtTheirAddress) {
  HostBuiltEnrolment enrolment;
  Host& host = enrolment.host;
  ASSERT_EQ(enrolment.GiveCapture(), kZelOk);
  enrolment.own.Load({TemplateOf(2, 1)});
  const ZelRecordStatus status = StatusOf(host, enrolment.own.Get());
  EXPECT_EQ((StatusWords{status.type, status.guidance, status.action}),
            (StatusWords{kZelStatusNotRated, kZelGuidanceNone, kZelActionNone}));
  const ZelRecordImage image = ImageOf(host, enrolment.own.Get());
  EXPECT_EQ(image.width, 0U);
  EXPECT_EQ(image.height, 0U);
  EXPECT_EQ(image.pixels, nullptr);
}

// Nothing of such a record outlives the call, so an enrolment run cannot go on with it: the call after the
// one that made it the run's record refuses it, as it would any record other than the run's.
TEST(HostBuiltRecords, AreRefusedByTheEnrolmentRunOnItsNextCall) {
  HostBuiltEnrolment enrolment;
  EXPECT_EQ(enrolment.GiveCapture(), kZelOk);
  EXPECT_EQ(enrolment.GiveCapture(), kZelErrorArgument);
}

// A call that opens one such record twice, as the probe and as the record that it is compared with, meets it
// afresh the second time; the first opening must not be left pointing at what the module dropped.
TEST(HostBuiltRecords, MayBeBothProbeAndCandidateOfOneCall) {
  Host host{kBeamSensor};
  const RewrittenRecord own(Maker::kHost);
  own.Load({TemplateOf(0, 0)});
  const example::Record other = RecordOf(host, EnrolmentOf(1));
  {
    const example::Run run(host, kZelProcessVerify);
    EXPECT_EQ(Verify(host, own.Input(), own.Input()), 1U);
  }
  const example::Run run(host, kZelProcessIdentify);
  EXPECT_EQ(Identify(host, own.Input(), {other.Get(), own.Get()}, false), std::vector<uint32_t>{1});
}

// The same in every search: as the probe, the second probe and a candidate, twice. Pre-selection and the
// scans drop the work record that the probe's opening made, as they meet the record among the candidates,
// while the workers read the candidates on their own threads; a sanitized build shows any use of what was
// dropped. The index, which takes only candidates of two templates, skips the record and finds palm 0's
// enrolment instead.
TEST(HostBuiltRecords, MayTakeEveryRoleOfOneSearch) {
  for (const SearchMode mode :
       {SearchMode::kPlain, SearchMode::kSequential, SearchMode::kIndex, SearchMode::kPool}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Host host{kBeamSensor, SettingsFor(mode)};
    ZelMatch_SetFlags(host, kZelFlagSkipUnusableCandidates, 1);
    const RewrittenRecord own(Maker::kHost);
    own.Load({TemplateOf(0, 0)});
    const example::Record other = RecordOf(host, EnrolmentOf(1));
    const example::Record enrolled = RecordOf(host, EnrolmentOf(0));
    std::vector<BIR*> candidates{other.Get(), own.Get(), enrolled.Get(), own.Get()};
    const example::Run run(host, kZelProcessIdentify);

    const uint32_t level = 2;
    std::vector<MatchOutcome> outcomes(candidates.size());
    std::vector<MatchOutcome*> outcomePointers;
    for (MatchOutcome& outcome : outcomes) outcomePointers.push_back(&outcome);
    const CandidateSet set{static_cast<uint32_t>(candidates.size()), candidates.data()};
    const InputCandidates input{0, &set};
    const InputBIR probe = own.Input();
    const bool useIndex = mode == SearchMode::kIndex || mode == SearchMode::kPool;
    for (const InputBIR* secondProbe : {static_cast<const InputBIR*>(nullptr), &probe}) {
      std::vector<uint32_t> hitNumbers(candidates.size() + 1);
      uint32_t count = kRubbish;
      EXPECT_EQ(ZelMatch_IdentifyMatch(host, &level, nullptr, nullptr, &probe, &input, 0, useIndex ? 1 : 0,
                                       static_cast<uint32_t>(candidates.size()), &count, nullptr,
                                       hitNumbers.data(), outcomePointers.data(), 0, nullptr, secondProbe),
                kZelOk);
      EXPECT_GE(count, 1U);
      EXPECT_EQ(hitNumbers[0], useIndex ? 3U : 2U);
    }
  }
}

// Each probe lies at an address of its own, and the end of the run gives back what the module kept of them.
TEST(HostBuiltRecords, AreForgottenByTheEndOfTheRun) {
  Host host{kBeamSensor};
  const example::Record enrolled = RecordOf(host, EnrolmentOf(0));
  const InputBIR enrolledInput = enrolled.Input();
  const auto libraryBytes = [] { return ZelTest_GetMemoryCounts().liveBytes; };
  std::vector<std::unique_ptr<RewrittenRecord>> probes;
  const auto verifyMany = [&](int count) {
    const example::Run run(host, kZelProcessVerify);
    for (int i = 0; i < count; ++i) {
      probes.push_back(std::make_unique<RewrittenRecord>(Maker::kHost));
      probes.back()->Load({TemplateOf(0, 0)});
      EXPECT_EQ(Verify(host, probes.back()->Input(), enrolledInput), 1U);
    }
  };
  constexpr int kProbes = 50;
  verifyMany(kProbes);  // Lets the buffers of the engine and of the module reach their size.
  const int64_t before = libraryBytes() - kProbes * int64_t{kCapacity};
  verifyMany(kProbes);
  EXPECT_EQ(libraryBytes() - 2 * kProbes * int64_t{kCapacity}, before);
}

// Nothing of such a record outlives the call that opened it, so that a run of many calls, each with a record
// at a new address, keeps nothing of them. The records' own memory is the host's heap, which is not counted.
TEST(HostBuiltRecords, CostNothingOnceTheCallEnds) {
  /// Records that the companion library made, for the other role of a comparison.
  struct Known {
    example::Record probe;
    example::Record enrolled;
    example::Capture capture;
  };
  const std::vector<uint8_t> probeData = RecordData({TemplateOf(0, 0)});
  const std::vector<uint8_t> enrolledData = RecordData(EnrolmentOf(0));
  const std::vector<uint8_t> emptyData = RecordData({});
  int enrolments = 0;
  const auto info = [](ZelModule host, uint32_t item, BIR* record, uint32_t size) {
    std::array<uint8_t, 16> buffer{};
    EXPECT_EQ(ZelMatch_GetBIRInfo(host, item, record, buffer.data(), &size), kZelOk);
  };
  const struct {
    const char* name;
    int32_t mode;
    const std::vector<uint8_t>& data;
    std::function<void(ZelModule, BIR*, const Known&)> call;
  } kCases[] = {
      {"verify", kZelProcessVerify, probeData,
       [](ZelModule host, BIR* record, const Known& known) {
         EXPECT_EQ(Verify(host, {kZelInputRecord, record}, known.enrolled.Input()), 1U);
       }},
      {"verify against", kZelProcessVerify, enrolledData,
       [](ZelModule host, BIR* record, const Known& known) {
         EXPECT_EQ(Verify(host, known.probe.Input(), {kZelInputRecord, record}), 1U);
       }},
      {"identify", kZelProcessIdentify, probeData,
       [](ZelModule host, BIR* record, const Known& known) {
         EXPECT_EQ(Identify(host, {kZelInputRecord, record}, {known.enrolled.Get()}, false),
                   std::vector<uint32_t>{0});
       }},
      {"identify among", kZelProcessIdentify, enrolledData,
       [](ZelModule host, BIR* record, const Known& known) {
         EXPECT_EQ(Identify(host, known.probe.Input(), {record}, false), std::vector<uint32_t>{0});
       }},
      {"status", kZelProcessVerify, probeData,
       [&](ZelModule host, BIR* record, const Known&) { info(host, kZelInfoStatus, record, 12); }},
      {"usable samples", kZelProcessEnrol, enrolledData,
       [&](ZelModule host, BIR* record, const Known&) { info(host, kZelInfoUsableSamples, record, 4); }},
      {"image", kZelProcessVerify, probeData,
       [&](ZelModule host, BIR* record, const Known&) { info(host, kZelInfoImage, record, 16); }},
      {"status and bitmap", kZelProcessVerify, probeData,
       [](ZelModule host, BIR* record, const Known&) {
         std::array<uint8_t, 64> bitmap{};
         ZelRecordStatus status{};
         uint32_t made = 7;
         EXPECT_EQ(ZelMatch_GetBIRInfo2(host, record, bitmap.size(), bitmap.data(), &status, &made), kZelOk);
         EXPECT_EQ(made, 0U);
       }},
      {"first sample", kZelProcessEnrol, enrolledData,
       [](ZelModule host, BIR* record, const Known&) {
         uint32_t size = 0;
         const uint8_t* bytes = nullptr;
         EXPECT_EQ(ZelMatch_CreateTemplateSub(host, kZelEnrolGetFirstSample, record, &size, &bytes), kZelOk);
       }},
      {"enrol into", kZelProcessEnrol, enrolledData,
       [&](ZelModule host, BIR* record, const Known& known) {
         // The first such record becomes the run's; every later one is another record.
         const InputBIR capture = known.capture.Input();
         const InputBIR enrolment{kZelInputRecord, record};
         EXPECT_EQ(ZelMatch_CreateTemplate(host, &capture, &enrolment, nullptr),
                   enrolments++ == 0 ? kZelOk : kZelErrorArgument);
       }},
      {"release raw captures", kZelProcessEnrol, enrolledData,
       [](ZelModule host, BIR* record, const Known&) {
         EXPECT_EQ(ZelMatch_ProcessSub(host, kZelCommandReleaseRawCaptures, record, nullptr, nullptr),
                   kZelOk);
       }},
      // A probe without a template is refused after it has been opened, and before ranking would forget it.
      {"rank by a probe without a template", kZelProcessIdentify, emptyData,
       [](ZelModule host, BIR* record, const Known& known) {
         const uint32_t selection = kZelSelectAll;
         const InputBIR probe{kZelInputRecord, record};
         const void* const candidates[] = {known.enrolled.Get()->data};
         uint32_t kept = kRubbish;
         uint32_t number = 0;
         uint32_t rank = 0;
         EXPECT_EQ(ZelMatch_IdentifyIndexMatch(host, &selection, &probe, 1, candidates, nullptr, 1, &kept,
                                               &number, &rank),
                   kZelErrorArgument);
         EXPECT_EQ(kept, 0U);
       }},
  };

  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    Host host{kBeamSensor};
    const Known known{RecordOf(host, {TemplateOf(0, 0)}), RecordOf(host, EnrolmentOf(0)),
                      CaptureOf(palm::Palm{1}, 1)};
    std::deque<std::vector<uint8_t>> data;
    std::deque<BIR> records;
    const auto callMany = [&](int count) {
      for (int i = 0; i < count; ++i) {
        std::vector<uint8_t>& copy = data.emplace_back(test.data);
        BIR& record = records.emplace_back();
        record.length = static_cast<uint32_t>(kZelBirHeaderSize + copy.size());
        record.data = copy.data();
        test.call(host, &record, known);
      }
    };
    const example::Run run(host, test.mode);
    callMany(20);  // Lets the buffers of the engine and of the module reach their size.
    const int64_t before = ZelTest_GetMemoryCounts().liveBytes;
    callMany(300);
    EXPECT_EQ(ZelTest_GetMemoryCounts().liveBytes - before, 0);
  }
}

}  // namespace
}  // namespace kel::test
