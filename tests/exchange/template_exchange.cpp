// Shows that templates made by one build of the library serve in another.
//
//   template_exchange write FILE PALMS   enrols rendered palms, taking the setups below in turn
//   template_exchange check FILE         verifies the file's templates, and compares them with this build's
//
// The images travel in the file, because the renderer's pixels may depend on the C library.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "demo/rendered_sensor.h"
#include "host/enrolment.h"
#include "host/index_mode.h"
#include "host/matching.h"
#include "host/unpacking.h"

namespace {

using Bytes = std::vector<uint8_t>;
using example::Record;

struct Setup {
  const char* name;
  bool beams = false;
  bool indexed = false;
  uint32_t lineMapMode = 1;
  uint32_t correctionMode = 0;
  uint32_t enrolMode = kZelEnrolModePlain;
};

constexpr std::array kSetups{
    Setup{.name = "one-stage", .lineMapMode = 0},
    Setup{.name = "two-stage"},
    Setup{.name = "compact", .enrolMode = kZelEnrolModeCompact},
    Setup{.name = "indexed", .beams = true, .indexed = true},
    Setup{.name = "posture-corrected", .beams = true, .correctionMode = 1},
};

struct Shot {
  Bytes palm;
  Bytes distance;  ///< Empty without beams.

  example::Capture Capture() const { return example::Capture({.palm = palm, .distance = distance}); }
};

/// One for the probe, and enough for an enrolment that drops a sample or two.
using Shots = std::array<Shot, 6>;

/// What a build makes of a palm's shots.
struct Products {
  Bytes templates;
  Bytes descriptors;  ///< Empty unless the template is compact.
  Bytes probe;
};

struct Entry {
  Shots shots;
  Products products;
};

/// The order of an entry's fields in the file, where each stands behind its 32-bit size.
void ForEachField(auto& entry, const auto& visit) {
  for (auto& shot : entry.shots) {
    visit(shot.palm);
    visit(shot.distance);
  }
  visit(entry.products.templates);
  visit(entry.products.descriptors);
  visit(entry.products.probe);
}

void WriteEntry(std::ostream& file, const Entry& entry) {
  ForEachField(entry, [&](const Bytes& field) {
    const auto size = static_cast<uint32_t>(field.size());
    file.write(reinterpret_cast<const char*>(&size), sizeof size);
    file.write(reinterpret_cast<const char*>(field.data()), size);
  });
  if (!file.flush()) throw std::runtime_error("cannot write the file");
}

Entry ReadEntry(std::istream& file) {
  Entry entry;
  ForEachField(entry, [&](Bytes& field) {
    uint32_t size = 0;
    file.read(reinterpret_cast<char*>(&size), sizeof size);
    field.resize(size);
    if (!file.read(reinterpret_cast<char*>(field.data()), size)) throw std::runtime_error("file cut short");
  });
  return entry;
}

Shots RenderShots(const Setup& setup, uint64_t identity) {
  const palm::Palm hand(identity);
  const palm::Camera camera = setup.beams ? palm::kWideAngleCamera : palm::Camera{};
  Shots shots;
  for (size_t i = 0; i < shots.size(); ++i) {
    const palm::Shot shot = palm::RandomShot(identity * shots.size() + i, {.shift = 3, .roll = 5}, camera);
    shots[i].palm = palm::Render(hand, shot).pixels;
    if (setup.beams) shots[i].distance = palm::RenderDistanceImage(hand, shot).pixels;
  }
  return shots;
}

Bytes DataOf(const Record& record) {
  return record.Get() ? Bytes(record.Data().begin(), record.Data().end()) : Bytes();
}

/// A module in one of the setups.
class Station {
 public:
  explicit Station(const Setup& setup)
      : setup_(setup), module_(setup.beams ? demo::kBeamSensor : example::Session::kPlainSensor) {
    if (setup.beams) demo::CalibrateBeamSensor(module_);
    if (setup.indexed) example::EnableIndexMode(module_);
    if (setup.enrolMode == kZelEnrolModeCompact) SetFlag(kZelFlagCompactPacking, 1);
    SetFlag(kZelFlagEnrolLineMapMode, setup.lineMapMode);
    SetFlag(kZelFlagVerifyLineMapMode, setup.lineMapMode);
    SetFlag(kZelFlagCorrectionMode, setup.correctionMode);
    SetFlag(kZelFlagEnrolMode, setup.enrolMode);
  }

  Products Make(const Shots& shots) const {
    const example::EnrolledPalm enrolled = Enrol(std::span(shots).subspan(1));
    const example::Run run(module_, kZelProcessVerify);
    return {DataOf(enrolled.templates), DataOf(enrolled.descriptors),
            DataOf(demo::MakeProbe(module_, shots.front().Capture()))};
  }

  bool Verifies(const Bytes& probe, const Bytes& stored) const {
    const Record templates = Unpacked(Record::FromData(module_, stored));
    const example::Run run(module_, kZelProcessVerify);
    return example::Verify(module_, Record::FromData(module_, probe), templates).matched;
  }

 private:
  void SetFlag(int32_t flag, uint32_t value) const {
    example::Check(ZelMatch_SetFlags(module_, flag, value), "ZelMatch_SetFlags");
  }

  example::EnrolledPalm Enrol(std::span<const Shot> shots) const {
    example::Enrolment enrolment(module_);
    for (const Shot& shot : shots) {
      enrolment.Present(shot.Capture());
      if (enrolment.Finished()) return enrolment.MakeTemplates();
    }
    throw std::runtime_error(std::string("a palm does not enrol: ") + setup_.name);
  }

  Record Unpacked(Record stored) const {
    if (setup_.enrolMode == kZelEnrolModeCompact) return example::UnpackCompactTemplate(module_, stored);
    if (setup_.indexed) return example::UnpackTemplates(module_, stored);
    return stored;
  }

  Setup setup_;
  example::Session module_;
};

void WriteFile(const char* path, size_t palms) {
  std::ofstream file(path, std::ios::binary);
  for (size_t identity = 0; identity < palms; ++identity) {
    const Setup& setup = kSetups[identity % kSetups.size()];
    const Shots shots = RenderShots(setup, identity);
    WriteEntry(file, {shots, Station(setup).Make(shots)});
  }
}

/// Prints each fault that it finds, and answers whether there was none.
bool CheckFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::array<std::optional<Bytes>, kSetups.size()> strangers;  // The previous probe of each setup.
  size_t palms = 0;
  size_t faults = 0;
  for (; file.peek() != EOF; ++palms) {
    const Setup& setup = kSetups[palms % kSetups.size()];
    const auto fault = [&](const std::string& what) {
      std::printf("palm %zu, %s: %s\n", palms, setup.name, what.c_str());
      ++faults;
    };
    const auto compare = [&](const std::string& what, const Bytes& ours, const Bytes& theirs) {
      const auto offset = std::ranges::mismatch(ours, theirs).in1 - ours.begin();
      if (ours != theirs) fault(what + " differ from byte " + std::to_string(offset));
    };

    const auto [shots, theirs] = ReadEntry(file);
    const Station station(setup);
    const Products ours = station.Make(shots);
    compare("the templates", ours.templates, theirs.templates);
    compare("the descriptors", ours.descriptors, theirs.descriptors);
    compare("the probes", ours.probe, theirs.probe);

    std::optional<Bytes>& stranger = strangers[palms % kSetups.size()];
    if (!station.Verifies(ours.probe, theirs.templates)) fault("the owner is refused");
    if (stranger && station.Verifies(*stranger, theirs.templates)) fault("a stranger is accepted");
    stranger = ours.probe;
  }
  if (palms == 0) throw std::runtime_error("no palm in the file");
  std::printf("%s: %zu palms, %zu faults\n", path, palms, faults);
  return faults == 0;
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc == 3 && std::string_view(argv[1]) == "check") return CheckFile(argv[2]) ? 0 : 1;
  if (argc == 4 && std::string_view(argv[1]) == "write") {
    WriteFile(argv[2], std::stoul(argv[3]));
    return 0;
  }
  std::fputs("usage: template_exchange write FILE PALMS | check FILE\n", stderr);
  return 2;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s\n", error.what());
  return 1;
}
