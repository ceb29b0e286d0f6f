/*
 * Gives the engine tests a ready engine, rendered palms and access to the failure reports. Reports
 * are queued outside the engine under its handle, so the constructor first empties the queue of
 * whatever an earlier test left there.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/match_engine.h"
#include "palm_renderer/renderer.h"
#include "support/rendered.h"
#include "zel_companion.h"

namespace kel::test {

/// An engine that accepts a capture from its first frame, and the reports that it makes.
class EngineTest : public testing::Test {
 protected:
  static constexpr uint64_t kHandle = 77;

  EngineTest() {
    TakeReports();
    engine.SetStabilityThreshold(-1);
  }

  static std::vector<LLCErrorInfo> TakeReports() {
    std::vector<LLCErrorInfo> reports;
    // Taking a report removes it, so each one is seen once and a second call returns an empty
    // list.
    for (LLCErrorInfo info; LLCError_TakeErrorInfo(kHandle, &info) != 0;) reports.push_back(info);
    return reports;
  }

  /// Expects exactly one report since the last look.
  static void ExpectReport(int operation, uint32_t engineCode) {
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].function, operation);
    // Code 259 is 0x103, for example, so the expected value is 0x48410103.
    EXPECT_EQ(reports[0].values[0], 0x48410000 | engineCode);
  }

  static palm::Image RenderPalm(uint64_t identity, uint64_t shot) {
    return palm::Render(palm::Palm(identity), palm::RandomShot(shot));
  }

  CaptureVerdict Process(const palm::Image& image) {
    return engine.ProcessCapture({ViewOf(image)}).value().verdict;
  }

  Bytes MakeTemplate(uint64_t identity, uint64_t shot) {
    EXPECT_EQ(Process(RenderPalm(identity, shot)), CaptureVerdict::kAccepted);
    const ByteView stream = engine.GetCaptureTemplate().value();
    // Copied out, because the engine drops its template at the next capture.
    return {stream.begin(), stream.end()};
  }

  MatchEngine engine{kHandle};
};

}  // namespace kel::test
