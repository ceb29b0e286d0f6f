// Error rates on rendered palms, at the example settings' thresholds. They say nothing about real hands.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "host/enrolment.h"
#include "host/probe.h"

namespace kel::test {
namespace {

using example::Record;

constexpr size_t kPalms = 50;
constexpr size_t kProbesPerPalm = 2;
constexpr size_t kUnknownPalms = 5;
constexpr int kEnrolmentShots = 3;
constexpr uint64_t kFirstIdentity = 1000;

// The loosest threshold is the hardest for strangers, so what holds for them there holds at every level.
constexpr uint32_t kLoosestLevel = kZelFarLevelCount - 1;

Template FirstTemplateOf(const Record& record) {
  return {record.Blocks().at(0).begin(), record.Blocks().at(0).end()};
}

/// Every shot has a pose of its own, within 10 degrees, 6% of scale and 20 pixels of the middle.
struct Population {
  Population() {
    const example::Session module;
    for (size_t i = 0; i < kPalms + kUnknownPalms; ++i) {
      const palm::Palm hand(kFirstIdentity + i);
      if (i < kPalms) Enrol(module, hand);
      probes.emplace_back();
      for (size_t k = 0; k < (i < kPalms ? kProbesPerPalm : 1); ++k) AddProbe(module, hand);
    }
  }

  void Enrol(ZelModule module, const palm::Palm& hand) {
    const std::optional<Record> record = example::Enrol(module, CapturesOf(hand, nextSeed, kEnrolmentShots));
    nextSeed += kEnrolmentShots;
    Templates& templates = enrolled.emplace_back();
    if (!record) return;
    for (const example::ByteSpan block : record->Blocks()) templates.emplace_back(block.begin(), block.end());
  }

  void AddProbe(ZelModule module, const palm::Palm& hand) {
    const example::Run run(module, kZelProcessVerify);
    probes.back().push_back(FirstTemplateOf(example::ProcessProbe(module, CaptureOf(hand, nextSeed++))));
  }

  std::vector<Templates> enrolled;  ///< Empty for a palm that did not enrol.
  std::vector<Templates> probes;    ///< Per palm; those of the unknown palms come last.
  uint64_t nextSeed = 0;
};

const Population& ThePopulation() {
  static const Population population;
  return population;
}

TEST(Accuracy, EveryPalmEnrolsWithItsFirstThreeShots) {
  for (size_t i = 0; i < kPalms; ++i) EXPECT_EQ(ThePopulation().enrolled[i].size(), 3U) << "palm " << i;
}

TEST(Accuracy, AtLeast99PercentOfGenuineProbesVerify) {
  const Host host;
  size_t verified = 0;
  for (size_t i = 0; i < kPalms; ++i) {
    for (const Template& probe : ThePopulation().probes[i]) {
      verified += CallVerify(host, probe, ThePopulation().enrolled[i]).matched == 1;
    }
  }
  EXPECT_GE(100 * verified, 99 * kPalms * kProbesPerPalm);
}

// Each pair of palms once.
TEST(Accuracy, NoStrangerVerifies) {
  const Host host;
  for (size_t i = 0; i < kPalms; ++i) {
    for (size_t stranger = 0; stranger < i; ++stranger) {
      const VerifyAnswer answer = CallVerify(host, ThePopulation().probes[stranger].front(),
                                             ThePopulation().enrolled[i], kLoosestLevel);
      ASSERT_EQ(answer.code, kZelOk);
      EXPECT_EQ(answer.matched, 0U) << stranger << " as " << i << " scores " << answer.Score();
    }
  }
}

void ExpectRightIdentifications(SearchMode mode) {
  const Host host(example::Session::kPlainSensor, SettingsFor(mode));
  for (uint32_t i = 0; i < kPalms + kUnknownPalms; ++i) {
    const IdentifyAnswer answer =
        CallIdentify(host, ThePopulation().probes[i].back(), ThePopulation().enrolled);
    EXPECT_EQ(answer.code, kZelOk);
    EXPECT_EQ(answer.positions, i < kPalms ? std::vector{i} : std::vector<uint32_t>{}) << "palm " << i;
  }
}

TEST(Accuracy, PlainIdentificationNamesTheRightPalmOrNobody) {
  ExpectRightIdentifications(SearchMode::kPlain);
}

TEST(Accuracy, SequentialIdentificationNamesTheRightPalmOrNobody) {
  ExpectRightIdentifications(SearchMode::kSequential);
}

}  // namespace
}  // namespace kel::test
