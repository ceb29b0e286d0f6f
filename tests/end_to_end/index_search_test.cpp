/*
 * Checks searches through the module's index, from full identification down to ranking by the
 * index alone. A typical case builds a gallery of template sets, creates a Host with settings for
 * index or pool mode, searches with palm 0's probe and checks positions, scores, error details or
 * logs. Settings go in when the Host is created, while flags change a live module, so cases that
 * differ in settings need a new Host. A module remembers which template it prefers between
 * searches, so repeated calls on one Host may differ. The IndexOnly tests share helpers that leave
 * the last ranking in the fixture's lists.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "end_to_end/captures.h"
#include "end_to_end/comparisons.h"
#include "host/enrolment.h"
#include "host/index_mode.h"
#include "host/probe.h"
#include "host/unpacking.h"
#include "support/beam_sensor.h"

namespace kel::test {
namespace {

using Numbers = std::vector<uint32_t>;
using enum SearchMode;

const Template& Probe() { return TemplateOf(0, 0); }

// Among strangers, the probe's palm four times: a weaker hit, an exact copy, and two equal hits.
std::vector<Templates> GalleryWithFourHits() {
  // The hits lie at positions 1, 2, 4 and 5. The weaker one comes first, so an order by score
  // cannot be mistaken for gallery order, and the equal pair 2 and 5 shows how ties are listed.
  return {EnrolmentOf(1),     {TemplateOf(0, 3), TemplateOf(0, 3)},
          EnrolmentOf(0),     EnrolmentOf(2),
          {Probe(), Probe()}, EnrolmentOf(0),
          EnrolmentOf(3)};
}

// Strangers, and the probe's palm at one position.
std::vector<Templates> LargeGallery(int count, int rightPosition) {
  std::vector<Templates> gallery(count);
  // Strangers cycle through palms 1, 2 and 3, so positions 0 to 3 get 1, 2, 3, 1. The right
  // position must be below the count, or no candidate is right.
  for (int i = 0; i < count; ++i) gallery[i] = EnrolmentOf(i == rightPosition ? 0 : 1 + i % 3);
  return gallery;
}

// A small minimum makes preselection easy to see: of 41 candidates only 5 get scored.
ModuleSettings KeepingFive(SearchMode mode) {
  ModuleSettings settings = SettingsFor(mode);
  settings.preselection.minimumKeep = 5;
  return settings;
}

// Candidates dropped by preselection have no valid outcome, so this count tells how many were
// really compared.
size_t CountScored(const IdentifyAnswer& answer) {
  return std::ranges::count(answer.outcomes, 1U, &MatchOutcome::valid);
}

// Verification is the reference: the candidates are first verified one by one on the same host,
// and the index search must then list the same hits with exactly equal scores.
TEST(IndexMode, FindsExactlyThoseThatVerifyBestFirst) {
  const Host host(kBeamSensor, SettingsFor(kIndex));
  ZelMatch_SetFlags(host, kZelFlagSecondStage, 0);
  ZelMatch_SetFlags(host, kZelFlagScoreAllTemplates, 1);
  const std::vector<Templates> gallery = GalleryWithFourHits();
  std::vector<double> scores;
  Numbers expected;
  for (uint32_t position = 0; position < gallery.size(); ++position) {
    const VerifyAnswer verified = CallVerify(host, Probe(), gallery[position]);
    scores.push_back(verified.Score());
    if (verified.matched == 1) expected.push_back(position);
  }
  // The sort must be stable: positions 2 and 5 have equal scores and have to stay in gallery
  // order, as the search lists them.
  std::ranges::stable_sort(expected, std::greater(), [&](uint32_t position) { return scores[position]; });
  ASSERT_EQ(expected.size(), 4U);
  ASSERT_EQ(expected[0], 4U);
  ASSERT_GT(scores[4], 0);

  // Both 0 and 0x80000000 mean no limit. The others cut the list of four hits (1 and 3) or leave
  // room to spare (9).
  for (const uint32_t capacity : {0U, 1U, 3U, 9U, 0x80000000U}) {
    SCOPED_TRACE(capacity);
    const bool limited = capacity > 0 && capacity < 0x80000000U;
    const IdentifyAnswer answer =
        CallIdentify(host, Probe(), gallery, {.useIndex = true, .capacity = capacity});
    const Numbers listed(expected.begin(), expected.begin() + (limited ? std::min(capacity, 4U) : 4));
    ASSERT_EQ(answer.positions, listed);
    // With a limit there is one hit number per listed hit; without one, just the number of the
    // best hit.
    ASSERT_EQ(answer.hitNumbers.size(), limited ? listed.size() : 1);
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(answer.scores[i], scores[listed[i]]);
    // Hit numbers count from 1 but positions from 0, so the best hit at position 4 has number 5.
    for (size_t i = 0; i < answer.hitNumbers.size(); ++i) EXPECT_EQ(answer.hitNumbers[i], listed[i] + 1);
  }
}

TEST(IndexMode, ThePreferredTemplateFlipsAndGatesTheOther) {
  Host host(kBeamSensor, SettingsFor(kIndex));
  // Candidate 0 has a stranger's template first and the right palm's second, so it is found only
  // if its second template gets compared.
  const std::vector<Templates> gallery{{TemplateOf(1, 1), TemplateOf(0, 1)}, EnrolmentOf(2), EnrolmentOf(3)};
  EXPECT_TRUE(CallIdentify(host, Probe(), gallery, {.useIndex = true}).Empty());
  ComparisonLog log = TakeComparisonLog(host);
  EXPECT_EQ(log.indexFlags, kZelIndexLogEntered | kZelIndexLogPreferredFirst | kZelIndexLogAllHits);
  // One comparison per candidate: no first template passed the gate, so the second ones, including
  // the right one, were not tried.
  EXPECT_EQ(log.scoringCount, 3);
  EXPECT_EQ(log.gate, -0.22F);

  // The same search now succeeds because the module has turned its preference to the second
  // template. Candidate 0 passes the gate with it and has its other template compared too: 2 + 1 +
  // 1 = 4 comparisons.
  EXPECT_EQ(CallIdentify(host, Probe(), gallery, {.useIndex = true}).positions, Numbers{0});
  log = TakeComparisonLog(host);
  EXPECT_NE(log.indexFlags & kZelIndexLogSecondPreferred, 0U);
  EXPECT_EQ(log.scoringCount, 4);

  ZelMatch_SetFlags(host, kZelFlagPreferredTemplateFirst, 0);
  EXPECT_EQ(CallIdentify(host, Probe(), gallery, {.useIndex = true}).positions, Numbers{0});
  // Without a preferred template nothing is gated, and the three candidates have both templates
  // compared: 3 * 2 = 6.
  EXPECT_EQ(TakeComparisonLog(host).scoringCount, 6);
}

TEST(IndexMode, MayStopAtTheFirstHitButNotOnThePool) {
  const Numbers allHits =
      CallIdentify(Host(kBeamSensor, SettingsFor(kIndex)), Probe(), GalleryWithFourHits(), {.useIndex = true})
          .positions;
  ASSERT_EQ(allHits.size(), 4U);
  // In line, the search ends at position 1, the first hit in gallery order though not the best.
  // The pool ignores the flag and still lists the four hits, best first.
  for (const auto& [mode, expected] : {std::pair(kIndex, Numbers{1}), std::pair(kPool, allHits)}) {
    const Host host(kBeamSensor, SettingsFor(mode));
    ZelMatch_SetFlags(host, kZelFlagStopAtFirstHit, 1);
    EXPECT_EQ(CallIdentify(host, Probe(), GalleryWithFourHits(), {.useIndex = true}).positions, expected)
        << static_cast<int>(mode);
  }
}

TEST(IndexMode, AnAmbiguousResultIsWithheldAtCapacityOne) {
  const std::vector<Templates> gallery{EnrolmentOf(0), {Probe(), Probe()}};
  // The gap is a setting, not a flag, so a new Host is made for each call.
  const auto identify = [&](int32_t gap, uint32_t capacity) {
    ModuleSettings settings = SettingsFor(kIndex);
    settings.n1LevelGap = gap;
    return CallIdentify(Host(kBeamSensor, settings), Probe(), gallery,
                        {.useIndex = true, .capacity = capacity});
  };
  // With the limit off, this search gives the real distance in security level between the exact
  // copy at 1 and the ordinary hit at 0.
  const std::vector<MatchOutcome> outcomes = identify(kZelLimitOff, 1).outcomes;
  const auto gap = static_cast<int32_t>(outcomes[1].securityLevel - outcomes[0].securityLevel);
  // The lead must be greater than the setting: equal to it, the result is withheld, and one less
  // lets it through. With room for two hits there is nothing to withhold, and both are listed.
  EXPECT_TRUE(identify(gap, 1).Empty());
  EXPECT_EQ(identify(gap - 1, 1).positions, Numbers{1});
  EXPECT_EQ(identify(gap, 2).positions, (Numbers{1, 0}));
}

TEST(IndexMode, PreparesItsProbeAlsoWhenThereIsASecond) {
  const Host host(kZelSensorPlain, SettingsFor(kIndex));
  // This leaves the module with palm 1's probe as the last one used. If the next search did not
  // prepare its own probe, leftovers of this one could spoil the result.
  ASSERT_EQ(CallVerify(host, TemplateOf(1, 0), EnrolmentOf(1)).matched, 1U);
  const IdentifyOptions options{.useIndex = true, .secondProbe = TemplateOf(0, 0, Stages::kOne)};
  EXPECT_EQ(CallIdentify(host, Probe(), GalleryOf(2), options).positions, Numbers{0});
}

TEST(Preselection, BeginsAtFortyOneCandidatesAndKeepsTheRightPalm) {
  Host host(kBeamSensor, KeepingFive(kIndex));
  // With 40 candidates there is no ranking and the whole gallery is scored; one more starts the
  // preselection checked below.
  EXPECT_EQ(CountScored(CallIdentify(host, Probe(), LargeGallery(40, 39), {.useIndex = true})), 40U);
  EXPECT_EQ(TakeComparisonLog(host).indexFlags & kZelIndexLogRanked, 0U);

  const IdentifyAnswer answer = CallIdentify(host, Probe(), LargeGallery(41, 39), {.useIndex = true});
  EXPECT_EQ(answer.positions, Numbers{39});
  EXPECT_EQ(CountScored(answer), 5U);
  const ComparisonLog log = TakeComparisonLog(host);
  EXPECT_EQ(log.keepCount, 5);
  EXPECT_EQ(log.candidateCount, 41);
  // The right palm ranked first by its index, ahead of the 40 strangers, so it was in no danger of
  // being dropped.
  EXPECT_EQ(log.bestRow, 1);

  ZelMatch_SetFlags(host, kZelFlagKeepPercent, 20);
  // 20 percent of 41 is 8.2, above the minimum of 5. That gives 9 scored candidates here and 8
  // once index mode 1 is set.
  EXPECT_EQ(CountScored(CallIdentify(host, Probe(), LargeGallery(41, 39), {.useIndex = true})), 9U);
  ZelMatch_SetFlags(host, kZelFlagIndexMode, 1);
  EXPECT_EQ(CountScored(CallIdentify(host, Probe(), LargeGallery(41, 39), {.useIndex = true})), 8U);
}

TEST(Preselection, UnusableCandidatesAreRefusedOrLeftOut) {
  // The unusable kinds are no templates, too many, an empty first template, and a first template
  // of one stage. The last field is the index mode in which that kind is left out when skipping is
  // on.
  const struct {
    Templates candidate;
    uint32_t detailWord;
    uint32_t skippedInMode;
  } cases[] = {{{}, 0x314E0202, 2},
               {{Probe(), Probe(), Probe()}, 0x314E0203, 2},
               {{{}, TemplateOf(1, 1)}, 0x314E0202, 2},
               {{TemplateOf(0, 1, Stages::kOne), TemplateOf(1, 1)}, 0x314E0204, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const Host host(kBeamSensor, KeepingFive(kIndex));
    std::vector<Templates> gallery = LargeGallery(45, 44);
    std::fill_n(gallery.begin() + 2, 10, c.candidate);
    EXPECT_EQ(CallIdentify(host, Probe(), gallery, {.useIndex = true}).code, kZelErrorArgument);
    const LLCErrorInfo detail = host.TakeErrorDetails().at(0);
    // The second value is the candidate's number counted from 1: the first unusable one is at
    // position 2, hence 3.
    EXPECT_EQ(Numbers(detail.values, detail.values + 2), (Numbers{c.detailWord, 3}));

    ZelMatch_SetFlags(host, kZelFlagSkipUnusableCandidates, 1);
    ZelMatch_SetFlags(host, kZelFlagIndexMode, c.skippedInMode);
    // 45 candidates go through preselection and 4 do not, so skipping is tested on both paths. The
    // larger count must come first, since resizing then only cuts the gallery.
    for (const size_t count : {45, 4}) {
      gallery.resize(count);
      gallery.back() = EnrolmentOf(0);
      const IdentifyAnswer answer = CallIdentify(host, Probe(), gallery, {.useIndex = true});
      EXPECT_EQ(answer.code, kZelOk);
      // Skipped candidates keep their places, so the hit is reported at its position in the full
      // gallery: 44, then 3.
      EXPECT_EQ(answer.positions, Numbers{static_cast<uint32_t>(count - 1)});
    }
  }
}

TEST(Preselection, RefusesAOneStageProbe) {
  const Host host(kBeamSensor);
  EXPECT_EQ(CallIdentify(host, TemplateOf(0, 0, Stages::kOne), GalleryOf(1), {.useIndex = true}).code,
            kZelErrorArgument);
  EXPECT_EQ(host.TakeErrorDetails().at(0).values[0], 0x314E0304U);
}

// Zero workers means the search runs on the caller's thread. That run is the reference which 1 and
// 4 workers must reproduce, whatever order the workers finish in.
TEST(WorkerPool, GivesTheListsOutcomesAndLogsOfTheCallersThread) {
  std::vector<Templates> large = LargeGallery(48, 40);
  // Puts hits at 21, 22, 24 and 25 beside the one at 40. With 48 candidates this gallery is
  // preselected, unlike the other two.
  std::ranges::copy(GalleryWithFourHits(), large.begin() + 20);
  for (const std::vector<Templates>& gallery : {GalleryWithFourHits(), large, GalleryOf(3)}) {
    const auto search = [&](uint32_t workers) {
      ModuleSettings settings = KeepingFive(kPool);
      settings.workers.workerCount = workers;
      Host host(kBeamSensor, settings);
      const IdentifyAnswer answer = CallIdentify(host, Probe(), gallery, {.useIndex = true, .capacity = 4});
      return std::pair(answer, TakeComparisonLog(host));
    };
    const auto [expected, expectedLog] = search(0);
    // Without a hit, the comparisons below could pass on empty lists.
    ASSERT_FALSE(expected.positions.empty());
    for (const uint32_t workers : {1, 4}) {
      const auto [answer, log] = search(workers);
      EXPECT_EQ(answer.code, kZelOk);
      EXPECT_EQ(answer.positions, expected.positions);
      EXPECT_EQ(answer.scores, expected.scores);
      EXPECT_EQ(answer.hitNumbers, expected.hitNumbers);
      // Compares raw bytes, so any unused bytes in the outcomes must be the same from run to run
      // as well.
      EXPECT_EQ(std::memcmp(answer.outcomes.data(), expected.outcomes.data(),
                            gallery.size() * sizeof(MatchOutcome)),
                0);
      EXPECT_EQ(std::memcmp(&log, &expectedLog, sizeof log), 0);
    }
  }
}

TEST(WorkerPool, AFailedWorkerFailsTheSearch) {
  ModuleSettings settings = SettingsFor(kPool);
  // Only the search at level 0 meets this changed threshold and fails. The second search, at the
  // default level, shows that the pool still works after a failure.
  settings.curves.thresholds[kZelCurveRowNew][4][1][5][0] = 0;
  const Host host(kBeamSensor, settings);
  const IdentifyAnswer failed = CallIdentify(host, Probe(), GalleryOf(3), {.useIndex = true, .level = 0});
  EXPECT_EQ(failed.code, kZelErrorInternal);
  EXPECT_TRUE(failed.Empty());
  EXPECT_EQ(CallIdentify(host, Probe(), GalleryOf(3), {.useIndex = true}).positions, Numbers{0});
}

// ---- From a real enrolment ----

Templates BlocksOf(const example::Record& record) {
  Templates templates;
  // Copies the bytes, so the templates outlive the record and the host that made it.
  for (const example::ByteSpan block : record.Blocks()) templates.emplace_back(block.begin(), block.end());
  return templates;
}

TEST(IndexMode, FindsAPackedEnrolmentOnceItIsUnpacked) {
  constexpr int kEnrolled = 4;
  constexpr uint32_t kPosition = 30;
  std::vector<Templates> packed;
  std::vector<Templates> unpacked;
  Templates probes;  // The last is a stranger's.
  {
    const Host host(kBeamSensor);
    ASSERT_EQ(host.SetParameter(kZelParamCameraCalibration, RenderedCalibration()), kZelOk);
    example::EnableIndexMode(host);
    // Runs once more than there are enrolments: palm 24 gives only a probe, which becomes the
    // stranger's.
    for (int i = 0; i <= kEnrolled; ++i) {
      const palm::Palm hand(20 + i);
      if (i < kEnrolled) {
        const example::Record stored = example::Enrol(host, CapturesOf(hand, 10 * i, 4)).value();
        packed.push_back(BlocksOf(stored));
        unpacked.push_back(BlocksOf(example::UnpackTemplates(host, stored)));
      }
      const example::Run run(host, kZelProcessIdentify);
      probes.push_back(BlocksOf(example::ProcessProbe(host, CaptureOf(hand, 100 + i))).at(0));
    }
  }

  for (const SearchMode mode : {kIndex, kPool}) {
    const Host host(kBeamSensor, KeepingFive(mode));
    for (int owner = 0; owner < kEnrolled; ++owner) {
      SCOPED_TRACE(owner);
      // Each other palm is there often enough to crowd the owner out, should its index be closer.
      std::vector<Templates> gallery(42);
      for (size_t i = 0; i < gallery.size(); ++i) {
        // Steps through the three palms that are not the owner's: for owner 2 these are 3, 0, 1,
        // over and over, 14 times each. The owner then replaces one entry and must be among the 5
        // kept of 42.
        gallery[i] = unpacked[(owner + 1 + i % (kEnrolled - 1)) % kEnrolled];
      }
      gallery[kPosition] = unpacked[owner];
      const IdentifyAnswer answer = CallIdentify(host, probes[owner], gallery, {.useIndex = true});
      EXPECT_EQ(answer.positions, Numbers{kPosition});
      EXPECT_EQ(CountScored(answer), 5U);
    }
    const IdentifyAnswer stranger = CallIdentify(host, probes.back(), unpacked, {.useIndex = true});
    EXPECT_EQ(stranger.code, kZelOk);
    EXPECT_TRUE(stranger.Empty());

    // A record that is still packed has the right kind and an index, but its lines cannot be decoded.
    const IdentifyAnswer undecoded = CallIdentify(host, probes[0], packed, {.useIndex = true});
    // In line the decoding error is reported as it is; from a worker it comes back as an internal
    // error.
    EXPECT_EQ(undecoded.code, mode == kPool ? kZelErrorInternal : kZelErrorProcessing);
    EXPECT_TRUE(undecoded.Empty());
  }
}

// ---- Ranking by the index alone ----

class IndexOnly : public testing::Test {
 protected:
  using MatchRecord = std::vector<uint8_t>;

  // The length goes in as the room available and comes back as the bytes used, to which the record
  // is cut. A refusal leaves it unchanged, so the record keeps its size.
  uint32_t Create(const Templates& templates, MatchRecord& record) {
    auto length = static_cast<int32_t>(record.size());
    const uint32_t code =
        ZelMatch_CreateIndexMatchRecord(host, RecordOf(host, templates).Get()->data, &length, record.data());
    record.resize(length);
    return code;
  }

  std::vector<MatchRecord> CreateAll(const std::vector<Templates>& gallery) {
    std::vector<MatchRecord> records(gallery.size(), MatchRecord(kZelIndexMatchRecordSize));
    for (size_t i = 0; i < gallery.size(); ++i) EXPECT_EQ(Create(gallery[i], records[i]), kZelOk);
    return records;
  }

  uint32_t Rank(const std::vector<MatchRecord>& records, uint32_t selection, uint32_t capacity) {
    std::vector<const void*> pointers;
    for (const MatchRecord& record : records) pointers.push_back(record.data());
    const example::Record probe = RecordOf(host, {Probe()});
    const InputBIR input = probe.Input();
    // Starts as rubbish so that a call which fails without setting the count is noticed: the lists
    // are cut to this number, and tests of failures expect them empty.
    uint32_t kept = kRubbish;
    numbers = ranks = Numbers(capacity);
    const uint32_t code =
        ZelMatch_IdentifyIndexMatch(host, &selection, &input, static_cast<int32_t>(records.size()),
                                    pointers.data(), nullptr, capacity, &kept, numbers.data(), ranks.data());
    numbers.resize(kept);
    ranks.resize(kept);
    return code;
  }

  // Reads the newest detail, so a failure must have been reported just before.
  uint32_t TakeDetailWord() { return host.TakeErrorDetails().back().values[0]; }

  Host host{kBeamSensor, SettingsFor(kIndex)};
  Numbers numbers;
  Numbers ranks;
};

TEST_F(IndexOnly, ARecordHoldsTheIndexOfBothTemplates) {
  MatchRecord record(2000, 0xAA);
  ASSERT_EQ(Create(EnrolmentOf(0), record), kZelOk);
  // A header of 32 bytes and two indexes of 536: 32 + 2 * 536 = 1104.
  ASSERT_EQ(record.size(), 1104U);
  EXPECT_EQ(MatchRecord(&record[0], &record[4]), (MatchRecord{'H', 'M', 0xAA, 0xAA}));
  // Bytes 10 to 13 hold the two index lengths, low byte first: 0x0218 = 536. Bytes that still read
  // 0xAA were never written.
  EXPECT_EQ(MatchRecord(&record[6], &record[15]), (MatchRecord{0, 0, 3, 2, 0x18, 2, 0x18, 2, 0xAA}));
  for (const int i : {0, 1}) {
    const std::span index(&record[32 + 536 * i], 536);
    EXPECT_EQ(MatchRecord(&index[0], &index[4]), (MatchRecord{'H', 'M', 0x16, 0xF2}));
    // After its first 4 bytes, the index must occur unbroken in the template it was taken from.
    EXPECT_FALSE(std::ranges::search(TemplateOf(0, i + 1), index.subspan(4)).empty());
  }
}

TEST_F(IndexOnly, OtherRecordsAndSmallBuffersAreRefusedUntouched) {
  // The first case is one byte short of the 1104 needed; the others have room enough and fail
  // because of their templates.
  const struct {
    Templates templates;
    size_t room;
    uint32_t detailWord;
  } cases[] = {{EnrolmentOf(0), 1103, 0x494D0001},
               {{Probe(), Probe(), Probe()}, 2000, 0x494D0203},
               {{Probe(), {}}, 2000, 0x494D0202},
               {{Probe(), TemplateOf(0, 1, Stages::kOne)}, 2000, 0x494D0204}};
  for (const auto& c : cases) {
    MatchRecord record(c.room, 0xAA);
    EXPECT_EQ(Create(c.templates, record), kZelErrorArgument);
    EXPECT_EQ(record, MatchRecord(c.room, 0xAA));
    EXPECT_EQ(TakeDetailWord(), c.detailWord);
  }
  EXPECT_EQ(ZelMatch_CreateIndexMatchRecord(nullptr, nullptr, nullptr, nullptr), kZelErrorArgument);
}

TEST_F(IndexOnly, RanksClosestFirstAndSendsItsLog) {
  const auto records = CreateAll({EnrolmentOf(1), EnrolmentOf(0), {Probe(), Probe()}, EnrolmentOf(0)});
  ASSERT_EQ(Rank(records, kZelSelectNarrow, 9), kZelOk);
  EXPECT_EQ(numbers, (Numbers{3, 2, 4, 1}));
  // Equal distances share a rank and the next rank is skipped: the twins 2 and 4 are both second,
  // and candidate 1 is fourth.
  EXPECT_EQ(ranks, (Numbers{1, 2, 2, 4}));
  ASSERT_EQ(host.matchLogs.size(), 1U);
  EXPECT_EQ(std::string(host.matchLogs[0].tag, 2), "VS");
  const IndexMatchLog log = host.matchLogs[0].indexMatch;
  EXPECT_EQ(log.keepCount, 4);
  EXPECT_EQ(log.ranks[2].candidate, 4);

  host.SetParameter(kZelParamOutputIndexDistances, uint32_t{1});
  ASSERT_EQ(Rank(records, kZelSelectAll, 2), kZelOk);
  ASSERT_EQ(ranks.size(), 2U);
  EXPECT_LT(ranks[0], ranks[1]);
  // With distances switched on, the low 16 bits of a rank hold the distance, which must agree with
  // the log of the earlier ranking.
  EXPECT_EQ(ranks[1] & 0xFFFF, log.ranks[1].distance);

  ASSERT_EQ(Rank(CreateAll(LargeGallery(50, 33)), kZelSelectWide, 50), kZelOk);
  // The selection, not the capacity of 50, limits the list to 10. Numbers count from 1, so
  // position 33 is 34.
  ASSERT_EQ(numbers.size(), 10U);
  EXPECT_EQ(numbers[0], 34U);
}

TEST_F(IndexOnly, AForeignRecordOrAnAbortEndsItWithoutResultOrLog) {
  const auto sound = CreateAll(GalleryOf(2));
  // Each case changes one byte of the second record. Clearing byte 13, for example, turns the
  // second length from 0x0218 into 0x0018, which is 24 instead of 536.
  const struct {
    size_t offset;
    uint8_t value;
    uint32_t code, detailWord;
  } cases[] = {
      {9, 3, 70, 0x494D0203}, {8, 1, 70, 0x494D0400}, {1, 'L', 70, 0x494D0401}, {13, 0, 10, 0x494D0403}};
  for (const auto& c : cases) {
    auto records = sound;
    records[1][c.offset] = c.value;
    EXPECT_EQ(Rank(records, kZelSelectAll, 2), c.code);
    EXPECT_EQ(TakeDetailWord(), c.detailWord);
    EXPECT_TRUE(numbers.empty());
  }
  const AbortScript script(host, 2, kZelAbortQuietly);
  // A quiet abort still returns success, so only the empty list and the absent log show that the
  // ranking was stopped.
  EXPECT_EQ(Rank(sound, kZelSelectAll, 2), kZelOk);
  EXPECT_TRUE(numbers.empty());
  EXPECT_TRUE(host.matchLogs.empty());
}

TEST_F(IndexOnly, LengthsThatLeadOutOfARecordAreRefused) {
  std::vector<MatchRecord> records = CreateAll({EnrolmentOf(0)});
  ASSERT_EQ(Rank(records, kZelSelectAll, 1), kZelOk);
  // Makes a length 537, so the indexes would end at 32 + 537 + 536 = 1105, one byte past the
  // record. The ranking before it shows that the record was accepted until then.
  ++records[0][offsetof(IndexMatchRecord, recordLengths)];
  EXPECT_EQ(Rank(records, kZelSelectAll, 1), kZelErrorArgument);
  EXPECT_TRUE(numbers.empty());
}

}  // namespace
}  // namespace kel::test
