/*
 * Checks the module's life from creation to release, and how its failures reach the host: as
 * return codes, error details and trace lines. Error details are kept under a numeric handle, not
 * in the module, so they can be read even when creation failed. Most tests use a fresh Host, and
 * those on creation call the library directly with a handle of their own.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "end_to_end/c_host.h"
#include "end_to_end/host.h"

namespace kel::test {
namespace {

TEST(Lifecycle, WorksFromC) {
  const ModuleSettings settings = example::MakeExampleSettings();
  EXPECT_EQ(RunEmptyVerificationFromC(&settings), kZelOk);
}

TEST(Lifecycle, ANullModuleIsAnsweredNotFollowed) {
  uint32_t word = 4;
  EXPECT_EQ(ZelMatch_FreeModule(nullptr), 0U);
  // This call returns a flag's value rather than a code, so all bits set marks the failure; the
  // calls below return an error code instead.
  EXPECT_EQ(ZelMatch_GetFlags(nullptr, kZelFlagTrace), 0xFFFFFFFFU);
  for (const uint32_t code : {ZelMatch_SetTraceInfo(nullptr, 1), ZelMatch_SetCallBack(nullptr, nullptr),
                              ZelMatch_SetFlags(nullptr, 1, 1), ZelMatch_SetParams(nullptr, 55, &word, 4),
                              ZelMatch_GetParams(nullptr, 55, &word, &word),
                              ZelMatch_BeginProcess(nullptr, 1), ZelMatch_EndProcess(nullptr)}) {
    EXPECT_EQ(code, 6145U);
  }
}

TEST(Lifecycle, AFailedCreationSaysWhyAndLeavesNothing) {
  constexpr uint64_t kHandle = 77;
  // Must come before the attempts at creation, so that the final balance covers whatever they
  // allocated.
  const MemoryWatch memory;
  const ModuleSettings settings = example::MakeExampleSettings();
  ZelModule module = nullptr;
  LLCErrorInfo detail;

  EXPECT_EQ(ZelMatch_InitModule(&module, kHandle, kZelSensorPlain, nullptr, 0), 70U);
  EXPECT_EQ(ZelMatch_InitModule(nullptr, kHandle, kZelSensorPlain, &settings, 0), 10U);
  ASSERT_TRUE(LLCError_TakeErrorInfo(kHandle, &detail));
  EXPECT_EQ(std::tuple(detail.level, detail.code, detail.category, detail.function, detail.point),
            std::tuple(3U, 0x3040001U, 512U, 50, 1));

  // Made only now, so that the first allocation of the next call is the one refused.
  const RefusedAllocation refused(1);
  EXPECT_EQ(ZelMatch_InitModule(&module, kHandle, kZelSensorPlain, &settings, 0), 10U);
  EXPECT_EQ(module, nullptr);
  ASSERT_TRUE(LLCError_TakeErrorInfo(kHandle, &detail));
  EXPECT_EQ(std::tuple(detail.code, detail.function, detail.point), std::tuple(0x3020001U, 50, 3));
  // The refused request was larger than the threshold table alone.
  EXPECT_GT(detail.values[0], sizeof(ThresholdCurveTable));
  EXPECT_TRUE(memory.Balanced());
}

TEST(Lifecycle, AFailureIsTracedTwiceWhileTheTraceIsOn) {
  Host host;
  // The same refused call is made with the trace off and on: the return code stays 10, and only
  // the second leaves its two lines.
  EXPECT_EQ(host.SetParameter(1, 0), 10U);
  EXPECT_TRUE(host.traces.empty());
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  EXPECT_EQ(host.SetParameter(1, 0), 10U);
  EXPECT_EQ(host.traces,
            (std::vector<std::string>{" L:10788 F:00001 10\n", "L:03741 , F:00001(10801): (10)\n"}));
}

TEST(Lifecycle, AnExceptionOfTheHostDoesNotCrossTheLibrary) {
  const Host host;
  ZelMatch_SetFlags(host, kZelFlagTrace, 1);
  // Throws whatever it is called for. The library has to catch that and return a code, because its
  // callers may be C code that cannot handle an exception.
  ZelMatch_SetCallBack(host,
                       [](uint64_t, int32_t, const void*) -> uint32_t { throw std::runtime_error("host"); });
  EXPECT_EQ(ZelMatch_EndProcess(host), kZelErrorProcessing);
}

TEST(Lifecycle, TheEngineReportsUnderTheNewestCompanionHandle) {
  constexpr uint64_t kHandle = 78;
  const Host host;
  // From here on, details go to the new handle, which is why the host finds none under its own at
  // the end.
  ASSERT_EQ(ZelMatch_SetTraceInfo(host, kHandle), kZelOk);
  EXPECT_EQ(ZelMatch_SetFlags(host, kZelFlagCorrectionMode, 3), kZelErrorProcessing);
  LLCErrorInfo detail;
  ASSERT_TRUE(LLCError_TakeErrorInfo(kHandle, &detail));
  EXPECT_EQ(detail.category, 768U);
  EXPECT_TRUE(host.TakeErrorDetails().empty());
}

TEST(Lifecycle, AnEmptyRunDeliversNothingAndARefusedValueFailsOnlyTheRunThatUsesIt) {
  Host host;
  // The bad values are stored without complaint and matter only when a run that reads them begins:
  // the first stops identification, the second enrolment. The other modes begin and end normally.
  ZelMatch_SetFlags(host, kZelFlagIdentifyMatchMode, 5);
  ZelMatch_SetFlags(host, kZelFlagCapturesPerTemplate, 0);
  EXPECT_EQ(ZelMatch_BeginProcess(host, kZelProcessIdentify), kZelErrorProcessing);
  EXPECT_EQ(ZelMatch_BeginProcess(host, kZelProcessEnrol), kZelErrorProcessing);
  for (const int32_t mode : {2, 0, 4}) {
    EXPECT_EQ(ZelMatch_BeginProcess(host, mode), kZelOk);
    EXPECT_EQ(ZelMatch_EndProcess(host), kZelOk);
  }
  // Runs that began and ended without any work in between leave no log.
  EXPECT_TRUE(host.processLogs.empty());
  EXPECT_TRUE(host.matchLogs.empty());
}

}  // namespace
}  // namespace kel::test
