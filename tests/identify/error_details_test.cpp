#include "identify/error_details.h"

#include <gtest/gtest.h>

#include "zel_companion.h"

namespace kel {
namespace {

TEST(SearchErrorDetails, FaultsMapToACodeAWordAndAMark) {
  const HostLink host{.companionHandle = 77};
  const struct {
    bool ofCandidate;
    uint32_t fault;
    uint16_t operation;
    uint32_t code, word, mark;
  } cases[] = {{true, 1282, 23, 0x203000A, 0x314E0204, 1},  {true, 33, 23, 0x3040001, 0x314E0021, 0},
               {true, 1027, 34, 0x203000A, 0x494D0403, 0},  {true, 1282, 33, 0x203000A, 0, 1},
               {false, 254, 23, 0x2040001, 0x314E00FE, 0},  {false, 1281, 34, 0x203000A, 0x494D0304, 1},
               {false, 1282, 33, 0x203000A, 0x494D0204, 1}, {false, 1027, 34, 0x3040001, 0x494D0403, 0},
               {false, 1026, 34, 0x2040003, 0x494D0402, 0}, {false, 2, 23, 0x3020001, 0x314E0002, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    if (c.ofCandidate) {
      SetIndexErrorDetail(host, SearchFault{c.fault}, SearchOperation{c.operation}, 9);
    } else {
      SetMatchErrorDetail(host, SearchFault{c.fault}, SearchOperation{c.operation});
    }
    LLCErrorInfo info{};
    ASSERT_TRUE(LLCError_TakeErrorInfo(host.companionHandle, &info));
    EXPECT_EQ(info.code, c.code);
    EXPECT_EQ(info.origin, 0x201U);
    EXPECT_EQ(info.function, c.operation);
    EXPECT_EQ(info.values[0], c.word);
    EXPECT_EQ(info.values[1], c.ofCandidate ? 9U : 0U);
    EXPECT_EQ(info.values[2], c.mark);
  }
}

}  // namespace
}  // namespace kel
