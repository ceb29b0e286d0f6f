// A host whose stored records are damaged. The input picks among the templates of rendered palms, in every
// form that the library makes, edits them and the records around them, and passes those to each export that
// reads one.
#include <array>

#include "host/probe.h"
#include "host/unpacking.h"
#include "hostile_host.h"
#include "support/beam_sensor.h"

namespace kel::fuzz {
namespace {

using example::Record;

// Chosen by SensorOf for the kinds that come before kOfPlainSensor. The others are made on the
// plain sensor.
constexpr uint32_t kBeamSensor = 3;
constexpr uint32_t kNoStabilityTest = UINT32_MAX;
constexpr size_t kHeadBytes = 48;  // Templates and records keep their counts and sizes near the front.

/// Templates that can be compared with each other: three shots of one palm, and one of another.
using Family = std::vector<Block>;

// The order carries meaning: kinds before kOfPlainSensor use the beam sensor, those up to
// kTwoStage get line map mode 1, and the values index the vector from MakeFamilies. A new kind
// needs the same place in both, and kFamilyCount must stay last because it bounds the draws.
enum FamilyKind : uint32_t { kIndexed, kTwoStage, kOneStage, kOfPlainSensor, kCompact, kFamilyCount };

Block ToBlock(example::ByteSpan bytes) { return {bytes.begin(), bytes.end()}; }

// Hands over views of the blocks rather than copies, so the blocks must stay in place until
// FromBlocks returns.
Record RecordOf(ZelModule module, std::span<const Block> blocks) {
  return Record::FromBlocks(module, std::vector<example::ByteSpan>(blocks.begin(), blocks.end()));
}

// Also called for modules of the plain sensor, which leave this block unread, so callers need not
// ask which sensor they have.
void Calibrate(ZelModule module) {
  CameraCalibration calibration = test::RenderedCalibration();
  ZelMatch_SetParams(module, kZelParamCameraCalibration, &calibration, sizeof calibration);
}

uint32_t SensorOf(uint32_t kind) {
  return kind < kOfPlainSensor ? kBeamSensor : example::Session::kPlainSensor;
}

// Turns a kind into module flags, then keeps the first block of the probe made from each capture.
// kIndexed leaves the probe index mode as the module has it, kTwoStage clears it, and the later
// kinds clear the line map modes too.
Family MakeFamily(std::span<const example::Capture> captures, FamilyKind kind) {
  const example::Session module(SensorOf(kind));
  Calibrate(module);
  const uint32_t lineMapMode = kind <= kTwoStage ? 1 : 0;
  if (kind != kIndexed) ZelMatch_SetFlags(module, kZelFlagProbeIndexMode, 0);
  ZelMatch_SetFlags(module, kZelFlagTemplateFormat, lineMapMode);
  ZelMatch_SetFlags(module, kZelFlagVerifyLineMapMode, lineMapMode);
  ZelMatch_SetFlags(module, kZelFlagStabilityThreshold, kNoStabilityTest);
  const example::Run run(module, kZelProcessVerify);
  Family family;
  for (const example::Capture& capture : captures) {
    // The bytes are copied out because the family outlives the record. The checked at(0) stops the
    // setup if a probe holds no block, as DrawTemplate counts on a template in every place.
    family.push_back(ToBlock(example::ProcessProbe(module, capture).Blocks().at(0)));
  }
  return family;
}

// The family with a compact template in place of its second shot.
Family WithCompactTemplate(Family family) {
  const example::Session module;
  ZelMatch_SetFlags(module, kZelFlagEnrolMode, kZelEnrolModeCompact);
  const example::Run run(module, kZelProcessEnrol);
  // The first three blocks are the shots of one palm, so they can be enrolled together. The fourth
  // shows another palm and stays out.
  const Record stored = TryMakeTemplates(module, RecordOf(module, std::span(family).first(3)));
  family[1] = ToBlock(example::UnpackCompactTemplate(module, stored).Blocks().at(0));
  return family;
}

// Seeds 0 to 2 give shots of palm 1 and seed 3 gives one of palm 2, so index 3 is the stranger in
// each family. The result must follow the order of FamilyKind.
std::vector<Family> MakeFamilies() {
  std::vector<example::Capture> captures;
  for (const int seed : {0, 1, 2, 3}) {
    const palm::Palm hand(seed < 3 ? 1 : 2);
    const palm::Shot shot = palm::RandomShot(seed);
    captures.emplace_back(example::Planes{.palm = palm::Render(hand, shot).pixels,
                                          .distance = palm::RenderDistanceImage(hand, shot).pixels});
  }
  const Family plain = MakeFamily(captures, kOfPlainSensor);
  return {MakeFamily(captures, kIndexed), MakeFamily(captures, kTwoStage), MakeFamily(captures, kOneStage),
          plain, WithCompactTemplate(plain)};
}

// Leaves at least one byte.
void Damage(Block& bytes, size_t reach, Choices& choose) {
  for (uint32_t edits = 1 + choose.Below(3); edits > 0; --edits) {
    // The size is read again on each turn, because an earlier edit may have cut or lengthened the
    // block. Both the block and the reach must be non-empty, or there is no position to draw.
    const size_t at = choose.Below(std::min(bytes.size(), choose.OneIn(2) ? kHeadBytes : reach));
    const auto position = bytes.begin() + static_cast<ptrdiff_t>(at);
    switch (choose.Below(8)) {
      case 0:
        bytes.resize(at + 1);
        break;
      case 1:
        // Inserting may move the storage and so invalidates the position, which is not used again
        // on this turn.
        bytes.insert(position, 1 + choose.Below(kZelUnpackedBatchEntrySize), choose.Byte());
        break;
      case 2:
        // The length is clipped to what follows the position: at 10 in a block of 40 bytes, a
        // drawn length of 200 fills 30. A length of 0 changes nothing.
        std::fill_n(position, std::min<size_t>(choose.Byte(), bytes.size() - at), choose.Byte());
        break;
      case 3:
      case 4:
        *position ^= static_cast<uint8_t>(1U << choose.Below(8));
        break;
      default:
        *position = static_cast<uint8_t>(choose.Word());
    }
  }
}

ModuleSettings DrawSettings(Choices& choose) {
  ModuleSettings settings = DrawMatchingSettings(choose);
  settings.admitOldHL = choose.Below(2);
  settings.preselection.minimumKeep = 2;
  if (choose.OneIn(2)) settings.n1LevelGap = choose.Byte();
  // Items in braces are evaluated from left to right, so the three bytes leave the input in a
  // fixed order and a saved input replays alike.
  if (choose.OneIn(2)) settings.cutoff = {choose.Byte(), choose.Byte(), choose.Byte(), 0, 4.0, 1, 0, 2.0, 1};
  return settings;
}

// Holds one module and one kind of template for all its plays. The initialiser of module_ reads
// kind_, so kind_ must be declared before it.
class DamagedStore {
 public:
  // With even draws, kIndexed comes up in 1/4 + 3/4 x 1/5 = 2/5 of the stores. One store in eight
  // draws its sensor from a kind picked anew, so its templates may belong to the other sensor.
  DamagedStore(std::span<const Family> families, Choices& choose)
      : choose_(choose),
        families_(families),
        kind_(choose.OneIn(4) ? kIndexed : choose.Below(kFamilyCount)),
        module_(SensorOf(choose.OneIn(8) ? choose.Below(kFamilyCount) : kind_), DrawSettings(choose)) {
    Calibrate(module_);
    if (kind_ == kCompact) ZelMatch_SetFlags(module_, kZelFlagEnrolMode, kZelEnrolModeCompact);
    if (kind_ <= kTwoStage) ZelMatch_SetFlags(module_, kZelFlagEnrolLineMapMode, 1);
    // This runs after the flags that suit the kind, and may overwrite the enrol mode set above
    // with one that does not.
    for (const int32_t flag :
         {kZelFlagEnrolMode, kZelFlagCompactPacking, kZelFlagIndexMode, kZelFlagEnrolIndexMode,
          kZelFlagStopAfterGate, kZelFlagStopAtFirstHit, kZelFlagPreferredTemplateFirst,
          kZelFlagSkipUnusableCandidates, kZelFlagScoreAllTemplates, kZelFlagTrace, kZelFlagIdentifyMatchMode,
          kZelFlagSensorOrientation}) {
      if (choose.OneIn(4)) ZelMatch_SetFlags(module_, flag, choose.Below(3));
    }
  }

  // Identify stands in the table twice, which gives it two chances in six.
  void Play() {
    constexpr std::array kPlays{&DamagedStore::Inspect,  &DamagedStore::Verify,      &DamagedStore::Identify,
                                &DamagedStore::Identify, &DamagedStore::RankByIndex, &DamagedStore::Enrol};
    (this->*kPlays[choose_.Below(kPlays.size())])();
  }

 private:
  Block DrawTemplate() {
    const Family& family = families_[choose_.OneIn(16) ? choose_.Below(kFamilyCount) : kind_];
    // Half of the draws take index 1 outright, which is where WithCompactTemplate puts its
    // template. The block is a copy, so damage does not reach the families that later inputs
    // share.
    Block bytes = family[choose_.OneIn(2) ? choose_.Below(family.size()) : 1];
    if (choose_.OneIn(3)) Damage(bytes, bytes.size(), choose_);
    return bytes;
  }

  // Damage comes at two levels: DrawTemplate may spoil a block before the record is built around
  // it, and the finished record may then be spoiled within its first kHeadBytes.
  Record DrawRecord(size_t usualBlocks) {
    std::vector<Block> blocks(choose_.OneIn(8) ? choose_.Among({0, 1, 2, 3, 4, 5, 20, 21}) : usualBlocks);
    for (Block& block : blocks) block = DrawTemplate();
    Block data = ToBlock(RecordOf(module_, blocks).Data());
    if (choose_.OneIn(16)) Damage(data, kHeadBytes, choose_);
    return Record::FromData(module_, data);
  }

  void Inspect() {
    Block bytes = DrawTemplate();
    // An edit can leave spare capacity behind the bytes, where a read past the end would go
    // unnoticed.
    bytes.shrink_to_fit();
    auto size = static_cast<int32_t>(bytes.size());
    TemplateInspection inspection{};
    ZelMatch_HVDCheck(module_, bytes.data(), size, &inspection, choose_.Below(3));

    BIR* packed = nullptr;
    if (ZelMatch_ProcessSub(module_, kZelCommandPackTemplate, &size, bytes.data(), &packed) != kZelOk) return;
    // Packing must return the bytes unchanged even when the template is damaged.
    Expect(std::ranges::equal(Record(module_, packed).Blocks().at(0), bytes),
           "a record holds what it is given");
  }

  // The run is declared first and so is destroyed last, after the records used in it.
  void Verify() {
    const example::Run run(module_, kZelProcessVerify);
    const Record probe = DrawRecord(1);
    TryVerify(module_, probe, DrawRecord(1 + choose_.Below(2)), choose_);
    TryDescriptors(module_, choose_);
  }

  // A large gallery repeats a few records, and is large enough for pre-selection.
  void Identify() {
    const example::Run run(module_, kZelProcessIdentify);
    std::vector<Record> owners;
    for (uint32_t count = 1 + choose_.Below(3); count > 0; --count)
      owners.push_back(DrawRecord(kind_ == kCompact ? 1 : 2));
    std::vector<BIR*> records(choose_.OneIn(16) ? 41 : choose_.Below(5));
    for (size_t i = 0; i < records.size(); ++i) {
      // The gallery borrows its pointers, so owners must not change from here on. With three
      // owners, entry 4 repeats owner 1.
      records[i] = choose_.OneIn(16) ? nullptr : owners[i % owners.size()].Get();
    }
    const Record probe = DrawRecord(1);
    TryIdentify(module_, probe, DrawRecord(1), records, choose_);
    TryDescriptors(module_, choose_);
  }

  // These two calls are told no sizes, so the host vouches for the length of a record, but not for its bytes.
  void RankByIndex() {
    std::vector<Block> indexRecords;
    for (uint32_t count = 1 + choose_.Below(3); count > 0; --count) {
      const Record enrolled = RecordOf(module_, std::array{DrawTemplate(), DrawTemplate()});
      auto length = static_cast<int32_t>(choose_.OneIn(8) ? 1 + choose_.Byte() : kZelIndexMatchRecordSize);
      Block made(length);
      if (ZelMatch_CreateIndexMatchRecord(module_, enrolled.Get()->data, &length, made.data()) != kZelOk)
        continue;
      if (choose_.OneIn(2)) Damage(made, made.size(), choose_);
      // Damage may have changed the length, but the ranking call reads records of this size
      // without being told it. Shorter ones are padded with zeros.
      made.resize(kZelIndexMatchRecordSize);
      // A new copy gets storage of its own, without the spare capacity that edits may have left in
      // the old one.
      indexRecords.emplace_back(made.begin(), made.end());
    }
    // If every index record was refused, the gallery must be empty, since the loop below would
    // otherwise divide by zero.
    std::vector<const void*> records(indexRecords.empty() ? 0 : choose_.Below(64));
    for (size_t i = 0; i < records.size(); ++i) records[i] = indexRecords[i % indexRecords.size()].data();

    const Record probe = DrawRecord(1);
    const InputBIR input = probe.Input();
    const uint32_t selection = choose_.Below(4);
    const uint32_t capacity = choose_.Below(16);
    std::vector<uint32_t> numbers(capacity);
    std::vector<uint32_t> ranks(capacity);
    uint32_t kept = 0;
    const uint32_t code =
        ZelMatch_IdentifyIndexMatch(module_, &selection, &input, static_cast<int32_t>(records.size()),
                                    records.data(), nullptr, capacity, &kept, numbers.data(), ranks.data());
    Expect(kept <= (code == kZelOk ? capacity : 0),
           "no candidate beside an error code or beyond the capacity");
    // The span relies on the check above, which bounds kept by the capacity. Numbers count from 1:
    // among five records, 1 and 5 pass while 0 and 6 fail.
    for (const uint32_t number : std::span(numbers).first(kept)) {
      Expect(number >= 1 && number <= records.size(), "a number is a candidate's");
    }
  }

  void Enrol() {
    const uint32_t sampleCount = 1 + choose_.Below(3);
    ZelMatch_SetFlags(module_, kZelFlagTemplatesPerEnrolment, sampleCount);
    ZelMatch_SetFlags(module_, kZelFlagEnrolMode, choose_.Below(3));
    ZelMatch_SetFlags(module_, kZelFlagCompactPacking, choose_.Below(2));
    const example::Run run(module_, kZelProcessEnrol);
    // Usually holds as many blocks as the flag above asks for, though DrawRecord may pick another
    // count.
    Record samples = DrawRecord(sampleCount);
    if (choose_.OneIn(4)) TryRecordCommand(module_, samples, choose_);
    const Record stored = TryMakeTemplates(module_, samples);
    if (stored.Blocks().empty()) return;
    // The unpacker is drawn without regard to the enrol mode, so it may meet a template of the
    // other form.
    const auto unpack = choose_.Among({example::UnpackCompactTemplate, example::UnpackTemplates});
    Block first = ToBlock(stored.Blocks().front());
    // Damage needs at least one byte. It works on a copy, so the first comparison below still gets
    // the stored record as it was made.
    if (!first.empty() && choose_.OneIn(2)) Damage(first, first.size(), choose_);
    TryVerify(module_, DrawRecord(1), stored, choose_);
    TryVerify(module_, DrawRecord(1), unpack(module_, RecordOf(module_, {&first, 1})), choose_);
  }

  Choices& choose_;
  std::span<const Family> families_;
  uint32_t kind_;
  example::Session module_;
};

const std::vector<Family>& Families() {
  static const std::vector<Family> kFamilies = MakeFamilies();
  return kFamilies;
}

}  // namespace
}  // namespace kel::fuzz

// The fixtures take seconds, which must not count against the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::Families();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kel::fuzz;
  Choices choose(data, size);
  PlayWithoutLeaks([&] {
    // Built inside the lambda, so that the store and its module are gone before PlayWithoutLeaks
    // gets control back.
    DamagedStore store(Families(), choose);
    store.Play();
    // A second play meets the flags that the first one left in the module.
    if (choose.OneIn(4)) store.Play();
  });
  return 0;
}
