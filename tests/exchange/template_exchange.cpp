// Shows that templates made by one build of the library serve in another, and that a build makes the same
// templates and scores as the committed reference.
//
//   template_exchange write FILE PALMS   enrols rendered palms, taking the setups in turn
//   template_exchange check FILE         verifies the file's templates, and compares them with this build's
//   template_exchange reference check FILE
//       compares this build's templates and scores with the reference, which holds the images' hashes in
//       their place, so that a renderer that draws other pixels is told apart from a changed library
//   template_exchange reference write FILE
//       makes the reference anew, for a change that moves templates or scores on purpose: commit it with
//       that change, and say in the message why they moved
//
// The images travel in the exchanged file, because the renderer's pixels may depend on the C library.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/reference.h"
#include "exchange/station.h"
#include "support/command_line.h"

namespace {

using namespace exchange;
using kel::test::AsksForHelp;
using kel::test::IsPath;
using kel::test::ParseCount;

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

void WriteFile(const char* path, size_t palms) {
  std::ofstream file(path, std::ios::binary);
  for (size_t identity = 0; identity < palms; ++identity) {
    const Setup& setup = SetupOf(identity);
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
    const Setup& setup = SetupOf(palms);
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

constexpr const char* kUsage =
    "usage: template_exchange write FILE PALMS | check FILE\n"
    "       template_exchange reference check FILE | reference write FILE\n"
    "A change that moves templates or scores on purpose writes the reference anew in the same commit, and\n"
    "says why.\n";
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) try {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const size_t count = arguments.size();
  if (AsksForHelp(arguments)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (count == 2 && arguments[0] == "check" && IsPath(arguments[1])) return CheckFile(argv[2]) ? 0 : 1;
  const auto palms =
      count == 3 && arguments[0] == "write" && IsPath(arguments[1]) ? ParseCount(arguments[2]) : std::nullopt;
  if (palms) {
    WriteFile(argv[2], *palms);
    return 0;
  }
  const bool reference = count == 3 && arguments[0] == "reference" && IsPath(arguments[2]);
  if (reference && arguments[1] == "check") return CheckReference(argv[3]) ? 0 : 1;
  if (reference && arguments[1] == "write") {
    WriteReference(argv[3]);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return kExitUsage;
} catch (const std::exception& error) {
  std::fprintf(stderr, "%s\n", error.what());
  return 1;
}
