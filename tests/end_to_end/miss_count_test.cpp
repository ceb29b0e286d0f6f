// Which hits of an identification clear the miss count, which starts at 6 and reads 0 after a match.
#include <vector>

#include "end_to_end/comparisons.h"

namespace kel::test {
namespace {

using enum SearchMode;

constexpr uint32_t kNoMatchYet = 6;

struct Found {
  std::vector<uint32_t> positions;
  uint32_t missCount = kRubbish;
};

Found Identify(SearchMode mode, const std::vector<Templates>& candidates) {
  const Host host(kBeamSensor, SettingsFor(mode));
  EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount), kNoMatchYet);
  const IdentifyAnswer answer =
      CallIdentify(host, TemplateOf(0, 0), candidates, {.useIndex = mode == kIndex || mode == kPool});
  return {answer.positions, host.GetParameter<uint32_t>(kZelParamMissCount)};
}

TEST(MissCount, ThePlainScanClearsItOnlyForAFirstTemplateAmongFewCandidates) {
  const Templates secondIsRight{TemplateOf(1, 1), TemplateOf(0, 1)};
  const std::vector<Templates> three{EnrolmentOf(1), EnrolmentOf(2), EnrolmentOf(0)};
  const struct {
    SearchMode mode;
    std::vector<Templates> candidates;
    uint32_t position;
    uint32_t missCount;
  } cases[] = {
      {kPlain, {EnrolmentOf(1), EnrolmentOf(0)}, 1, 0},           // the first template of one of two
      {kPlain, {EnrolmentOf(1), secondIsRight}, 1, kNoMatchYet},  // a further template of one of two
      {kPlain, three, 2, kNoMatchYet},                            // behind the gate of three
      {kSequential, three, 2, 0},
      {kIndex, three, 2, 0},
  };
  for (const auto& c : cases) {
    const Found found = Identify(c.mode, c.candidates);
    EXPECT_EQ(found.positions, std::vector<uint32_t>{c.position}) << &c - cases;
    EXPECT_EQ(found.missCount, c.missCount) << &c - cases;
  }
}

}  // namespace
}  // namespace kel::test
