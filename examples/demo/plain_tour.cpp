/*
 * Takes a plain sensor through enrolment, verification and identification with rendered palms,
 * then saves three pictures of one capture. Photograph makes five shots for each of five
 * identities, the last of which, kStranger, is not enrolled. Gallery positions equal identities,
 * so VerifyClaim and IdentifyAmong can tell the expected answer from the identity. Verification
 * and identification use shots that enrolment did not see, so no capture meets templates made from
 * itself.
 */
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "demo/rendered_sensor.h"
#include "demo/report.h"
#include "demo/tours.h"
#include "host/enrolment.h"
#include "host/probe.h"

namespace demo {
namespace {

using namespace example;
namespace fs = std::filesystem;

constexpr size_t kPalms = 4;
// One past the last gallery position, so it can never equal the position of a hit.
constexpr size_t kStranger = kPalms;

/// Three shots to enrol a palm with, then one to verify and one to identify it.
constexpr size_t kVerifyShot = 3;
constexpr size_t kIdentifyShot = 4;
constexpr size_t kShots = 5;
using Shots = std::vector<Capture>;

Shots Photograph(size_t identity, const fs::path& folder) {
  fs::create_directories(folder);
  const palm::Palm hand(identity);
  Shots shots;
  for (size_t i = 0; i < kShots; ++i) {
    // Since i stays below kShots, no two shots share a number: palm 2 takes 10 to 14 and palm 3
    // takes 15 to 19.
    const palm::Image image = palm::Render(hand, palm::RandomShot(identity * kShots + i));
    const fs::path file = folder / (std::to_string(i) + ".pgm");
    Expect(palm::WritePgm(image, file.string()), "to be able to write " + file.string());
    shots.emplace_back(Planes{.palm = image.pixels});
  }
  return shots;
}

std::string NameOf(size_t identity) {
  return identity == kStranger ? "a stranger" : "palm " + std::to_string(identity);
}

std::vector<Record> EnrolAll(ZelModule module, const std::vector<Shots>& shots) {
  std::vector<Record> gallery;
  for (size_t i = 0; i < kPalms; ++i) {
    // kVerifyShot serves as a count here: the first three shots, 0 to 2, are enrolled.
    auto templates = Enrol(module, std::span(shots[i]).first(kVerifyShot));
    Expect(templates.has_value(), NameOf(i) + " to enrol");
    std::printf("  enrol palm %zu: %zu templates, %zu bytes to store\n", i, templates->Blocks().size(),
                templates->Data().size());
    gallery.push_back(std::move(*templates));
  }
  return gallery;
}

void VerifyClaim(ZelModule module, const Capture& capture, size_t identity, size_t claimed,
                 const std::vector<Record>& gallery) {
  const Run run(module, kZelProcessVerify);
  const Verification result = Verify(module, MakeProbe(module, capture), gallery[claimed]);
  std::printf("  verify %s as palm %zu: %s\n", NameOf(identity).c_str(), claimed, Describe(result).c_str());
  Expect(result.matched == (identity == claimed), "the opposite");
}

void IdentifyAmong(ZelModule module, const Capture& capture, size_t identity,
                   const std::vector<Record>& gallery) {
  const Run run(module, kZelProcessIdentify);
  const Identification result = Identify(module, MakeProbe(module, capture), gallery);
  std::printf("  identify %s: %s\n", NameOf(identity).c_str(), Describe(result).c_str());
  // No hit reads as kStranger, so one comparison covers both outcomes. Further hits after the
  // first are not looked at.
  Expect((result.hits.empty() ? kStranger : result.hits.front().position) == identity, "another answer");
}

// `view` is a value of `kZelFlagProcessedImage`.
void SaveBitmap(ZelModule module, const Capture& capture, uint32_t view, const fs::path& file) {
  // Set before the probe is made, and left set on return; the next call replaces it.
  Check(ZelMatch_SetFlags(module, kZelFlagProcessedImage, view), "kZelFlagProcessedImage");
  const Run run(module, kZelProcessVerify);
  const Record probe = MakeProbe(module, capture);

  ZelRecordImage image{};
  Check(ZelMatch_GetBIRInfo(module, kZelInfoImage, probe.Get(), &image, nullptr), "ZelMatch_GetBIRInfo");
  // The buffer's size depends on the image's dimensions, hence the separate query before the
  // bitmap is fetched.
  const uint32_t size = LLCGetBmpSize(image.width, image.height);
  std::vector<uint8_t> bitmap(size);
  ZelRecordStatus status{};
  uint32_t made = 0;
  Check(ZelMatch_GetBIRInfo2(module, probe.Get(), size, bitmap.data(), &status, &made),
        "ZelMatch_GetBIRInfo2");
  Expect(made != 0, "a bitmap");

  std::ofstream out(file, std::ios::binary);
  // Flushing first lets good() also report an error that shows only when the buffered bytes are
  // written out.
  out.write(reinterpret_cast<const char*>(bitmap.data()), size).flush();
  Expect(out.good(), "to be able to write " + file.string());
  std::printf("  saved %s\n", file.string().c_str());
}

}  // namespace

void TourPlainSensor(const fs::path& output) {
  std::printf("\nA sensor without beams (scores from %.3f on match)\n", kThresholds[kDefaultFarLevel]);
  std::vector<Shots> shots;
  for (size_t i = 0; i <= kStranger; ++i)
    shots.push_back(Photograph(i, output / "captures" / std::to_string(i)));

  const Session module;
  const std::vector<Record> gallery = EnrolAll(module, shots);
  // Palms 0 to 3 claim to be themselves, and the stranger claims to be palm 0, as 4 % 4 is 0.
  for (size_t i = 0; i <= kStranger; ++i) VerifyClaim(module, shots[i][kVerifyShot], i, i % kPalms, gallery);
  for (size_t i = 0; i <= kStranger; ++i) IdentifyAmong(module, shots[i][kIdentifyShot], i, gallery);

  const Capture& shown = shots.front()[kVerifyShot];
  SaveBitmap(module, shown, 0, output / "capture.bmp");
  SaveBitmap(module, shown, 1, output / "palm_mask.bmp");
  SaveBitmap(module, shown, 2, output / "veins.bmp");
}

}  // namespace demo
