#include "gallery.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "beam_sensor.h"
#include "host/enrolment.h"
#include "host/index_mode.h"
#include "host/unpacking.h"

namespace kel::bench {
namespace {

// Every palm has so many shots of its own: the first is its probe, and it enrols with as few of the others as
// it can, which is nearly always two.
constexpr uint64_t kShotsPerPalm = 16;

Gallery EmptyGallery() {
  return {std::vector<RecordData>(kGallerySize), std::vector<RecordData>(kGallerySize / kProbeSpacing)};
}

RecordData DataOf(const example::Record& record) { return {record.Data().begin(), record.Data().end()}; }

}  // namespace

Station::Station() {
  example::EnableIndexMode(module_);
  // The frames of a rendered hand at rest are all alike, so there is no best one to choose.
  example::Check(ZelMatch_SetFlags(module_, kZelFlagCapturesPerTemplate, 1), "ZelMatch_SetFlags");
}

RecordData Station::Enrol(const palm::Palm& hand, size_t position) const {
  example::Enrolment enrolment(module_);
  for (uint64_t shot = 1; shot < kShotsPerPalm && !enrolment.Hopeless(); ++shot) {
    enrolment.Present(BeamCaptureOf(hand, position * kShotsPerPalm + shot));
    if (enrolment.Finished()) {
      return DataOf(example::UnpackTemplates(module_, enrolment.MakeTemplates().templates));
    }
  }
  throw std::runtime_error("palm " + std::to_string(position) + " does not enrol");
}

RecordData Station::MakeProbe(const palm::Palm& hand, size_t position) const {
  const example::Run run(module_, kZelProcessIdentify);
  return DataOf(demo::MakeProbe(module_, BeamCaptureOf(hand, position * kShotsPerPalm)));
}

namespace {

Gallery MakeGallery() {
  Gallery gallery = EmptyGallery();
  std::atomic<size_t> next = 0;
  const auto work = [&] {
    const Station station;
    for (size_t position = next++; position < kGallerySize; position = next++) {
      if (position % (kGallerySize / 10) == 0) std::fprintf(stderr, "enrolling palm %zu\n", position);
      const palm::Palm hand(position);
      gallery.candidates[position] = station.Enrol(hand, position);
      if (position % kProbeSpacing == 0)
        gallery.probes[position / kProbeSpacing] = station.MakeProbe(hand, position);
    }
  };
  std::vector<std::future<void>> threads(std::max(std::thread::hardware_concurrency(), 1U));
  for (auto& thread : threads) thread = std::async(std::launch::async, work);
  for (auto& thread : threads) thread.get();
  return gallery;
}

// The file holds the candidates and then the probes, each behind its 16-bit size.
void Save(const Gallery& gallery) {
  std::ofstream file(KEL_GALLERY_FILE, std::ios::binary);
  for (const auto* records : {&gallery.candidates, &gallery.probes}) {
    for (const RecordData& record : *records) {
      const auto size = static_cast<uint16_t>(record.size());
      file.write(reinterpret_cast<const char*>(&size), sizeof size);
      file.write(reinterpret_cast<const char*>(record.data()), size);
    }
  }
  if (!file.flush()) std::fprintf(stderr, "could not write %s\n", KEL_GALLERY_FILE);
}

std::optional<Gallery> Load() {
  std::ifstream file(KEL_GALLERY_FILE, std::ios::binary);
  Gallery gallery = EmptyGallery();
  for (auto* records : {&gallery.candidates, &gallery.probes}) {
    for (RecordData& record : *records) {
      uint16_t size = 0;
      file.read(reinterpret_cast<char*>(&size), sizeof size);
      record.resize(size);
      if (!file.read(reinterpret_cast<char*>(record.data()), size)) return std::nullopt;
    }
  }
  return gallery;
}

Gallery LoadOrMake() {
  std::optional<Gallery> gallery = Load();
  if (!gallery || gallery->candidates.front() != Station().Enrol(palm::Palm(0), 0)) {
    std::fprintf(stderr, "making %s\n", KEL_GALLERY_FILE);
    gallery = MakeGallery();
    Save(*gallery);
  }
  return std::move(*gallery);
}

}  // namespace

const Gallery& TheGallery() {
  static const Gallery gallery = LoadOrMake();
  return gallery;
}

}  // namespace kel::bench
