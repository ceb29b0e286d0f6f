// Identification among compact templates, where a candidate's card has the last word.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "host/enrolment.h"
#include "host/matching.h"
#include "host/probe.h"

namespace kel::test {
namespace {

using example::Identification;
using example::Record;
using Vector = std::array<uint8_t, kZelCardVectorSize>;

constexpr uint32_t kSingleStep = 1;
constexpr size_t kPalms = 3;

/// What a person's card holds.
struct Card {
  std::vector<uint8_t> templates;
  Vector vector{};
};

// Enrols the palm in compact mode from three captures whose seeds start at 10 * identity, so palm
// 2 uses 20, 21 and 22. The probes of IdentifyWithCards start at seed 500 and therefore show other
// poses.
Card IssueCard(uint64_t identity) {
  const Host host;
  ZelMatch_SetFlags(host, kZelFlagEnrolMode, kZelEnrolModeCompact);
  example::Enrolment enrolment(host);
  for (const auto& capture : CapturesOf(palm::Palm(identity), 10 * identity, 3)) enrolment.Present(capture);
  const example::EnrolledPalm enrolled = enrolment.MakeTemplates();

  Card card;
  card.templates.assign(enrolled.templates.Data().begin(), enrolled.templates.Data().end());
  const example::ByteSpan vector = enrolled.descriptors.Blocks().at(0);
  EXPECT_EQ(vector.size(), card.vector.size());
  std::copy_n(vector.begin(), card.vector.size(), card.vector.begin());
  return card;
}

// Built on the first call and kept until the program ends, so the tests may hold raw pointers into
// the vectors.
const std::array<Card, kPalms>& Cards() {
  static const std::array cards{IssueCard(0), IssueCard(1), IssueCard(2)};
  return cards;
}

// Any score above the floor reaches the card, which decides from `threshold` on.
ModuleSettings CardSettings(uint32_t cardMode, double threshold) {
  // The slope is negative: a higher score becomes a smaller number on this scale. A threshold of
  // -0.196 gives 0.196 * 109226.67 - 768.632, about 20639.8.
  const auto onCardScale = [](double score) { return -score * 109226.67 - 768.632; };
  ModuleSettings settings = example::MakeExampleSettings();
  settings.cardMode = cardMode;
  settings.cardThreshold = 10 * onCardScale(threshold + 0.02);
  for (auto& row : settings.curves.thresholds) {
    for (auto& column : row) {
      for (auto& slots : column) {
        std::ranges::fill(slots[kZelCurveSlotIdentify], -0.299);
        std::ranges::fill(slots[kZelCurveSlotIdentify + kZelCurveSlotScaled], onCardScale(threshold));
      }
    }
  }
  return settings;
}

// The score that a card's vector earns against the descriptors of a comparison.
double Credit(const Vector& card, const ComparisonLog& log) {
  double credit = 0;
  double weights = 0;
  for (size_t i = 0; i < card.size(); ++i) {
    // An element earns its weight times what its difference leaves of 56: a difference of 6 earns
    // 50 times the weight, one of 56 or more earns nothing. Without the max, distant elements
    // would take credit away from close ones.
    credit += log.descriptors[1][i] * std::max(56 - std::abs(card[i] - log.descriptors[0][i]), 0);
    weights += log.descriptors[1][i];
  }
  // The weighted mean is at most 56, reached when all weighted elements are equal, so the credit
  // is at most 56 * 25.890816 / 109226.67, about 0.0133.
  return credit / weights * 25.890816 / 109226.67;
}

Identification IdentifyWithCards(const Host& host, uint64_t identity, std::vector<const uint8_t*> vectors) {
  ZelMatch_SetFlags(host, kZelFlagEnrolMode, kZelEnrolModeCompact);
  std::vector<Record> gallery;
  // Candidate i is paired with vector i, so the gallery is as long as the list of vectors, which
  // may hold kPalms entries at most. A null entry keeps its candidate in the gallery.
  for (const Card& card : std::span(Cards()).first(vectors.size())) {
    gallery.push_back(Record::FromData(host, card.templates));
  }
  const example::Run run(host, kZelProcessIdentify);
  const Record probe = example::ProcessProbe(host, CaptureOf(palm::Palm(identity), 500 + identity));
  return example::Identify(host, probe, gallery, {.cardVectors = vectors});
}

class CardIdentification : public testing::TestWithParam<uint32_t> {
 protected:
  const std::array<Card, kPalms>& cards = Cards();
};

TEST_P(CardIdentification, ConfirmsTheRightPalmOnly) {
  Host host(kZelSensorPlain, CardSettings(GetParam(), -0.196));
  const std::vector vectors{cards[0].vector.data(), cards[1].vector.data(), cards[2].vector.data()};
  for (size_t identity = 0; identity < kPalms; ++identity) {
    const Identification result = IdentifyWithCards(host, identity, vectors);
    ASSERT_EQ(result.hits.size(), 1U) << identity;
    EXPECT_EQ(result.hits[0].position, identity);
    EXPECT_EQ(result.outcomes[identity].cardKind, GetParam() == kSingleStep ? 3U : 0U);
  }

  // The searches above have reported progress too. Clearing it leaves the entries of the
  // stranger's search alone, one for each of the three candidates.
  host.progress.clear();
  EXPECT_TRUE(IdentifyWithCards(host, 77, vectors).hits.empty());
  EXPECT_EQ(host.progress.size(), kPalms);
}

TEST_P(CardIdentification, TheVeinsAloneDoNotSuffice) {
  Host host(kZelSensorPlain, CardSettings(GetParam(), -0.196));
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  const auto traced = [&](const char* ending) {
    return std::ranges::count_if(host.traces,
                                 [&](const std::string& text) { return text.ends_with(ending); });
  };
  ASSERT_EQ(IdentifyWithCards(host, 0, {cards[0].vector.data()}).hits.size(), 1U);
  EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount), 0U);

  // Adding 128 modulo 256 puts each element exactly 128 away from the logged one: 200 becomes 72
  // and 10 becomes 138. That is beyond the 56 within which a difference earns credit.
  Vector opposite{};
  std::ranges::transform(host.matchLogs.back().comparison.descriptors[0], opposite.begin(),
                         [](uint8_t element) { return static_cast<uint8_t>(element + 128); });
  // A host that counts misses must not see an attempt that the card refused as a match.
  const auto missCountAfter = [&](const uint8_t* vector) {
    // Starting from 6 makes a reset visible, since an accepted identification leaves 0 behind, as
    // seen above.
    EXPECT_EQ(host.SetParameter(kZelParamMissCount, uint32_t{6}), kZelOk);
    EXPECT_TRUE(IdentifyWithCards(host, 0, {vector}).hits.empty());
    return host.GetParameter<uint32_t>(kZelParamMissCount);
  };
  EXPECT_EQ(missCountAfter(opposite.data()), 6U);
  EXPECT_EQ(missCountAfter(nullptr), 6U);
  EXPECT_EQ(traced("00001 - 1 B.... "), 2);
  EXPECT_EQ(traced(" )  H/T 1 \n"), 1);
  EXPECT_EQ(traced(" )  H/T 0 \n"), 1);
}

TEST_P(CardIdentification, OnlyItsOwnVectorMakesUpForAScoreJustShort) {
  double threshold = 0;
  {
    Host host(kZelSensorPlain, CardSettings(GetParam(), -0.196));
    const double score = IdentifyWithCards(host, 0, {cards[0].vector.data()}).hits.at(0).score;
    const double own = Credit(cards[0].vector, host.matchLogs.back().comparison);
    const double foreign = Credit(cards[1].vector, host.matchLogs.back().comparison);
    ASSERT_GT(own, foreign + 0.001);
    // Halfway between the two credits: with credits of 0.012 and 0.004 the threshold is score +
    // 0.008, which the score reaches with its own vector but not with the foreign one. This relies
    // on the second host computing the same score from the same seed.
    threshold = score + (own + foreign) / 2;
  }

  const Host host(kZelSensorPlain, CardSettings(GetParam(), threshold));
  EXPECT_EQ(IdentifyWithCards(host, 0, {cards[0].vector.data()}).hits.size(), 1U);
  const Identification refused = IdentifyWithCards(host, 0, {cards[1].vector.data()});
  EXPECT_TRUE(refused.hits.empty());
  EXPECT_EQ(refused.outcomes[0].valid, GetParam() == kSingleStep ? 1U : 2U);
}

INSTANTIATE_TEST_SUITE_P(CardModes, CardIdentification, testing::Values(0U, kSingleStep));

}  // namespace
}  // namespace kel::test
