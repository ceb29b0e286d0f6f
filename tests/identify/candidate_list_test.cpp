#include "identify/candidate_list.h"

#include <vector>

#include "module/module_fixture.h"

namespace kel {
namespace {

using Positions = std::vector<uint32_t>;
using ResultList = test::ModuleFixture;

Positions PositionsOf(const CandidateList& list) {
  Positions positions;
  for (const CandidateResult* entry : list.Entries()) positions.push_back(*entry->candidateInfo);
  return positions;
}

TEST_F(ResultList, KeepsTheBestHitsInOrderOfTheirValue) {
  const struct {
    uint32_t capacity;
    std::vector<double> scores;
    Positions expected;
  } cases[] = {{0, {-0.15, -0.10, -0.12}, {1, 2, 0}},      {2, {-0.15, -0.10, -0.12}, {1, 2}},
               {2, {-0.10, -0.12, -0.15}, {0, 1}},         {2, {-0.1, -0.1, -0.1}, {0, 1}},
               {0, {-0.1, 0.01, 0.03, 0.0}, {2, 1, 3, 0}}, {1, {-0.1, 0.02, -0.05}, {1}}};
  for (const auto& c : cases) {
    CandidateList list(c.capacity);
    for (uint32_t i = 0; i < c.scores.size(); ++i) list.InsertCandidate(module, i, c.scores[i]);
    EXPECT_EQ(PositionsOf(list), c.expected);
    for (const CandidateResult* entry : list.Entries()) {
      EXPECT_EQ(entry->entryType, 2);
      EXPECT_EQ(ScoreOf(*entry), static_cast<float>(c.scores[*entry->candidateInfo]));
    }
  }
}

TEST_F(ResultList, RefusedMemoryNamesTheRequestAndKeepsTheEntries) {
  CandidateList list(0);
  list.InsertCandidate(module, 7, -0.2);
  for (const int request : {1, 2, 3}) {
    const test::RefusedAllocation refusal(request);
    EXPECT_EQ(CodeOf([&] { list.InsertCandidate(module, 8, -0.1); }), kZelErrorMemory);
    EXPECT_EQ(PositionsOf(list), Positions{7});
    LLCErrorInfo info{};
    LLCError_TakeErrorInfo(kCompanionHandle, &info);
    EXPECT_EQ(info.function, 36);
    EXPECT_EQ(info.point, request);
  }
}

}  // namespace
}  // namespace kel
