// The miss count starts at 6, and every hit of an identification clears it, whichever way it searched.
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

Found Identify(SearchMode mode, const std::vector<Templates>& candidates, const ModuleSettings& settings) {
  const Host host(kBeamSensor, settings);
  EXPECT_EQ(host.GetParameter<uint32_t>(kZelParamMissCount), kNoMatchYet);
  const IdentifyAnswer answer =
      CallIdentify(host, TemplateOf(0, 0), candidates, {.useIndex = mode == kIndex || mode == kPool});
  return {answer.positions, host.GetParameter<uint32_t>(kZelParamMissCount)};
}

TEST(MissCount, EveryHitClearsItAndAMissLeavesIt) {
  const Templates secondIsRight{TemplateOf(1, 1), TemplateOf(0, 1)};
  const std::vector<Templates> two{EnrolmentOf(1), EnrolmentOf(0)};
  const std::vector<Templates> three{EnrolmentOf(1), EnrolmentOf(2), EnrolmentOf(0)};
  const std::vector<Templates> strangers{EnrolmentOf(1), EnrolmentOf(2), EnrolmentOf(3)};
  const std::vector<uint32_t> none;
  const std::vector<uint32_t> second{1};
  const std::vector<uint32_t> third{2};
  const struct {
    SearchMode mode;
    std::vector<Templates> candidates;
    std::vector<uint32_t> positions;
    uint32_t missCount;
  } cases[] = {
      {kPlain, two, second, 0},                              // the first template of one of two
      {kPlain, {EnrolmentOf(1), secondIsRight}, second, 0},  // a further template of one of two
      {kPlain, three, third, 0},                             // past the gate of three
      {kSequential, three, third, 0},
      {kIndex, three, third, 0},
      {kPool, three, third, 0},
      {kPlain, {EnrolmentOf(1), EnrolmentOf(2)}, none, kNoMatchYet},
      {kPlain, strangers, none, kNoMatchYet},
      {kSequential, strangers, none, kNoMatchYet},
      {kIndex, strangers, none, kNoMatchYet},
      {kPool, strangers, none, kNoMatchYet},
  };
  for (const auto& c : cases) {
    const Found found = Identify(c.mode, c.candidates, SettingsFor(c.mode));
    EXPECT_EQ(found.positions, c.positions) << &c - cases;
    EXPECT_EQ(found.missCount, c.missCount) << &c - cases;
  }
}

// Among three or more, a candidate's further templates are tried only when its first one passes the gate,
// which another palm's template passes once the gate lies below the floor of the scores.
TEST(MissCount, AHitOnAFurtherTemplateAmongManyClearsIt) {
  ModuleSettings settings = SettingsFor(kPlain);
  constexpr size_t kGateLevel = kZelFarLevelCount - 1;
  for (auto& row : settings.curves.thresholds) {
    for (auto& column : row) {
      for (auto& slots : column) slots[kZelCurveSlotPlainMode + kZelCurveSlotIdentify][kGateLevel] = -0.31;
    }
  }
  const Templates secondIsRight{TemplateOf(1, 1), TemplateOf(0, 1)};
  const Found found = Identify(kPlain, {EnrolmentOf(1), EnrolmentOf(2), secondIsRight}, settings);
  EXPECT_EQ(found.positions, std::vector<uint32_t>{2});
  EXPECT_EQ(found.missCount, 0U);
}

}  // namespace
}  // namespace kel::test
