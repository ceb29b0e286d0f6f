// A stored record of one palm and a probe of another, either of them damaged: no verification and no
// identification finds a match, and a record whose layout cannot be read is an error code. The input picks
// the form of the templates, the damage and the comparison; the records are made once, from rendered palms.
#include <array>
#include <optional>

#include "host/enrolment.h"
#include "host/index_mode.h"
#include "host/probe.h"
#include "host/unpacking.h"
#include "hostile_host.h"
#include "support/beam_sensor.h"

namespace kel::fuzz {
namespace {

using example::Record;

constexpr uint32_t kBeamSensor = 3;
constexpr uint32_t kOwnFarLevel = 2;
constexpr size_t kHeadBytes = 48;  // Templates keep their counts and sizes near the front.

// Where a record's data keeps its block count and its block ids, by the layout of zel_records.h.
constexpr size_t kBlockCountAt = 6;
constexpr size_t kBlockIdsAt = 8;
constexpr size_t kBlockOverhead = sizeof(uint32_t) + sizeof(uint16_t);

/// How the templates are made and compared.
enum Form : uint32_t { kPlain, kCompact, kIndexed, kFormCount };

uint32_t SensorOf(Form form) { return form == kIndexed ? kBeamSensor : example::Session::kPlainSensor; }

void Configure(ZelModule module, Form form) {
  if (form == kCompact) ZelMatch_SetFlags(module, kZelFlagEnrolMode, kZelEnrolModeCompact);
  if (form != kIndexed) return;
  CameraCalibration calibration = test::RenderedCalibration();
  ZelMatch_SetParams(module, kZelParamCameraCalibration, &calibration, sizeof calibration);
  example::EnableIndexMode(module);
}

uint16_t LoadU16(const Block& data, size_t at) { return static_cast<uint16_t>(data[at] | data[at + 1] << 8); }

void StoreU16(Block& data, size_t at, uint32_t value) {
  data[at] = static_cast<uint8_t>(value);
  data[at + 1] = static_cast<uint8_t>(value >> 8);
}

size_t SizeFieldAt(size_t count, size_t block) {
  return kBlockIdsAt + count * sizeof(uint32_t) + block * sizeof(uint16_t);
}

struct Span {
  size_t start = 0;
  size_t size = 0;
};

/// The blocks of a record's data, when its layout can be read: the header, the ids and sizes of at most
/// `kZelMaxBlocks` blocks, and the blocks, all within the data. Bytes beyond the last block are allowed.
std::optional<std::vector<Span>> BlocksOf(const Block& data) {
  if (data.size() < kBlockIdsAt) return std::nullopt;
  const size_t count = LoadU16(data, kBlockCountAt);
  if (count > kZelMaxBlocks || kBlockIdsAt + count * kBlockOverhead > data.size()) return std::nullopt;
  std::vector<Span> blocks;
  size_t next = kBlockIdsAt + count * kBlockOverhead;
  for (size_t i = 0; i < count; ++i) {
    const size_t size = LoadU16(data, SizeFieldAt(count, i));
    if (size > data.size() - next) return std::nullopt;
    blocks.push_back({next, size});
    next += size;
  }
  return blocks;
}

Block ToBlock(example::ByteSpan bytes) { return {bytes.begin(), bytes.end()}; }

/// What one form gives the fuzzer: palm A's record as a host passes it to the library, and palm B's probe.
struct Fixture {
  Block stored;
  Block probe;
  Block cardVector;  ///< A's, from a compact enrolment; otherwise rubbish.
};

example::Capture CaptureOf(int identity, uint64_t seed) {
  const palm::Palm hand(identity);
  const palm::Shot shot = palm::RandomShot(seed);
  return example::Capture(example::Planes{.palm = palm::Render(hand, shot).pixels,
                                          .distance = palm::RenderDistanceImage(hand, shot).pixels});
}

/// Three shots for palm A to enrol from, a fourth of A, and one of palm B.
struct Captures {
  static constexpr int kOwner = 3;
  static constexpr int kStranger = 8;

  std::vector<example::Capture> enrolment;
  example::Capture ownProbe = CaptureOf(kOwner, 11);
  example::Capture strangerProbe = CaptureOf(kStranger, 12);

  Captures() {
    for (const uint64_t seed : {1, 2, 3}) enrolment.push_back(CaptureOf(kOwner, seed));
  }
};

Block ProbeOf(ZelModule module, const example::Capture& capture) {
  const example::Run run(module, kZelProcessVerify);
  const Record probe = example::ProcessProbe(module, capture);
  Expect(probe.Accepted(), "the fixture's probes are accepted");
  return ToBlock(probe.Data());
}

uint32_t Verify(ZelModule module, const Block& probe, const Block& stored, uint32_t level) {
  const Record probeRecord = Record::FromData(module, probe);
  const Record storedRecord = Record::FromData(module, stored);
  const InputBIR probeInput = probeRecord.Input();
  const InputBIR storedInput = storedRecord.Input();
  MatchOutcome outcome{};
  MatchOutcome* const outcomeAt = &outcome;
  uint32_t matched = 0;
  example::Check(ZelMatch_VerifyMatch(module, &level, nullptr, nullptr, &probeInput, &storedInput, nullptr,
                                      &matched, nullptr, nullptr, nullptr, &outcomeAt),
                 "ZelMatch_VerifyMatch");
  return matched;
}

// A's fourth shot must match what A enrolled, and B's must not at any level: otherwise a missing match would
// say nothing about the damage.
Fixture MakeFixture(Form form, const Captures& captures) {
  const example::Session module(SensorOf(form));
  Configure(module, form);
  // One frame for each sample and each probe: the hand is held still.
  ZelMatch_SetFlags(module, kZelFlagCapturesPerTemplate, 1);
  ZelMatch_SetFlags(module, kZelFlagStabilityThreshold, UINT32_MAX);
  Fixture fixture;
  {
    example::Enrolment enrolment(module);
    for (const example::Capture& capture : captures.enrolment) enrolment.Present(capture);
    Expect(enrolment.Finished(), "the fixture's palm enrols");
    const example::EnrolledPalm enrolled = enrolment.MakeTemplates();
    fixture.stored = ToBlock(form == kIndexed ? example::UnpackTemplates(module, enrolled.templates).Data()
                                              : enrolled.templates.Data());
    fixture.cardVector =
        form == kCompact ? ToBlock(enrolled.descriptors.Blocks().at(0)) : Block(kZelCardVectorSize, 0x80);
  }
  const Block ownProbe = ProbeOf(module, captures.ownProbe);
  fixture.probe = ProbeOf(module, captures.strangerProbe);

  const example::Run run(module, kZelProcessVerify);
  Expect(Verify(module, ownProbe, fixture.stored, kOwnFarLevel) == 1, "the fixture's palm matches itself");
  for (uint32_t level = 0; level < kZelFarLevelCount; ++level) {
    Expect(Verify(module, fixture.probe, fixture.stored, level) == 0, "the fixture's palms differ");
  }
  return fixture;
}

const std::array<Fixture, kFormCount>& Fixtures() {
  static const std::array kFixtures = [] {
    const Captures captures;
    return std::array{MakeFixture(kPlain, captures), MakeFixture(kCompact, captures),
                      MakeFixture(kIndexed, captures)};
  }();
  return kFixtures;
}

// A position in the data: anywhere, or near the front of a block.
size_t DrawPosition(const Block& data, Choices& choose) {
  const auto blocks = BlocksOf(data);
  if (blocks && !blocks->empty() && choose.OneIn(2)) {
    const Span block = (*blocks)[choose.Below(blocks->size())];
    const size_t at = block.start + choose.Below(std::max<size_t>(std::min(block.size, kHeadBytes), 1));
    if (at < data.size()) return at;
  }
  return choose.Below(choose.OneIn(2) ? std::min(data.size(), kHeadBytes) : data.size());
}

// A size near `size`, or at the edge of its type.
uint32_t DrawSize(uint32_t size, Choices& choose) {
  switch (choose.Below(4)) {
    case 0:
      return size + 1 + choose.Below(8);
    case 1:
      return size - std::min<uint32_t>(size, 1 + choose.Below(8));
    case 2:
      return choose.Among<uint32_t>({0, 1, 0x7FFF, 0x8000, 0xFFFF});
    default:
      return choose.Word();
  }
}

// Byte edits, truncation, and edits of the block count and the block sizes. Leaves at least one byte.
void Damage(Block& data, Choices& choose) {
  for (uint32_t edits = 1 + choose.Below(4); edits > 0; --edits) {
    const size_t at = DrawPosition(data, choose);
    const auto position = data.begin() + static_cast<ptrdiff_t>(at);
    const uint16_t count = data.size() < kBlockIdsAt ? 0 : LoadU16(data, kBlockCountAt);
    switch (choose.Below(10)) {
      case 0:
        data.resize(at + 1);
        break;
      case 1:
        data.insert(position, 1 + choose.Below(64), choose.Byte());
        break;
      case 2:
        data.erase(position, position + std::min<ptrdiff_t>(1 + choose.Byte(), data.end() - position - 1));
        break;
      case 3:
        std::fill_n(position, std::min<size_t>(1 + choose.Byte(), data.size() - at), choose.Byte());
        break;
      case 4:
      case 5:
        *position ^= static_cast<uint8_t>(1U << choose.Below(8));
        break;
      case 6:
        *position = choose.Byte();
        break;
      case 7:
        if (data.size() >= kBlockIdsAt) StoreU16(data, kBlockCountAt, DrawSize(count, choose));
        break;
      default:
        if (count == 0 || SizeFieldAt(count, count) > data.size()) break;
        const size_t field = SizeFieldAt(count, choose.Below(count));
        StoreU16(data, field, DrawSize(LoadU16(data, field), choose));
    }
  }
}

/// One module that compares the two records, after the damage.
class Comparison {
 public:
  Comparison(Form form, Choices& choose)
      : choose_(choose), module_(SensorOf(form), DrawMatchingSettings(choose)) {
    Configure(module_, form);
    for (const int32_t flag : {kZelFlagScoreAllTemplates, kZelFlagStopAfterGate, kZelFlagStopAtFirstHit,
                               kZelFlagPreferredTemplateFirst, kZelFlagSkipUnusableCandidates}) {
      if (choose.OneIn(4)) ZelMatch_SetFlags(module_, flag, choose.Below(2));
    }
  }

  void Verify(const Block& probeData, const Block& storedData) {
    const example::Run run(module_, kZelProcessVerify);
    const Record probe = Record::FromData(module_, probeData);
    const Record stored = Record::FromData(module_, storedData);
    const Verdict verdict = VerifyRecords(module_, probe, stored, choose_.FarLevel());
    Expect(verdict.matched == 0, "a different palm never verifies");
    Expect(verdict.code != kZelOk || (BlocksOf(probeData) && BlocksOf(storedData)),
           "a record whose layout cannot be read is an error code");
  }

  // A gallery of a few copies of the stored record, some of them absent.
  void Identify(const Block& probeData, const Block& storedData, const Block& cardVector) {
    const example::Run run(module_, kZelProcessIdentify);
    const Record probe = Record::FromData(module_, probeData);
    const Record stored = Record::FromData(module_, storedData);
    std::vector<BIR*> records(1 + choose_.Below(choose_.OneIn(8) ? 45 : 3), stored.Get());
    if (choose_.OneIn(4)) records[choose_.Below(records.size())] = nullptr;
    const std::vector<const uint8_t*> cardVectors(records.size(), cardVector.data());
    const Hits hits = IdentifyRecords(module_, probe, nullptr, records, cardVectors, DrawSearch(choose_));
    Expect(hits.count == 0, "a different palm is never identified");
    Expect(!hits.listed && hits.firstHitNumber == 0, "without a hit the outputs say so");
    Expect(hits.code != kZelOk || BlocksOf(probeData),
           "a probe whose layout cannot be read is an error code");
  }

 private:
  Choices& choose_;
  example::Session module_;
};

}  // namespace
}  // namespace kel::fuzz

// The fixtures take seconds, which must not count against the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::Fixtures();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kel::fuzz;
  Choices choose(data, size);
  const auto form = static_cast<Form>(choose.Below(kFormCount));
  const Fixture& fixture = Fixtures()[form];
  Block stored = fixture.stored;
  Block probe = fixture.probe;
  switch (choose.Below(3)) {
    case 0:
      Damage(stored, choose);
      break;
    case 1:
      Damage(probe, choose);
      break;
    default:
      Damage(stored, choose);
      Damage(probe, choose);
  }
  PlayWithoutLeaks([&] {
    Comparison comparison(form, choose);
    if (choose.OneIn(2)) {
      comparison.Verify(probe, stored);
    } else {
      comparison.Identify(probe, stored, fixture.cardVector);
    }
  });
  return 0;
}
