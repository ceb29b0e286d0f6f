// A host that passes the wrong records: a capture where the library would write its output, and the same
// record in two roles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "end_to_end/captures.h"
#include "end_to_end/host.h"
#include "end_to_end/page_edge.h"
#include "host/probe.h"
#include "host/records.h"
#include "host/session.h"

namespace kel::test {
namespace {

using example::Capture;

class HostileHost : public testing::Test {
 protected:
  /// Reads the status of a record as the library sees it, and renders it as a bitmap.
  uint32_t Render(BIRHandle handle) {
    BIR* record = nullptr;
    EXPECT_EQ(Zel_GetBIRFromHandle(handle, &record), 0U);
    ZelRecordStatus status{};
    uint32_t made = 0;
    return ZelMatch_GetBIRInfo2(host, record, static_cast<uint32_t>(bitmap.size()), bitmap.data(), &status,
                                &made);
  }

  /// Whether the capture can still be read as one.
  static bool StillACapture(const Capture& capture) {
    CaptBioDataPtrs fields{};
    BIR* record = nullptr;
    return Zel_GetBIRFromHandle(capture.Handle(), &record) == 0 &&
           Zel_GetCaptBioDataPtrs(record->data, &fields, 0) == 0 && *fields.width == 640;
  }

  Host host;
  const palm::Palm hand{3};
  std::vector<uint8_t> bitmap = std::vector<uint8_t>(LLCGetBmpSize(640, 480));
};

// The library would rewrite a capture that is named as its output: its planes would be replaced by blocks
// while the record's image still pointed into them.
TEST_F(HostileHost, ACaptureIsNoOutputRecord) {
  const Capture capture = CaptureOf(hand, 1);
  const Capture other = CaptureOf(hand, 2);
  const InputBIR input = capture.Input();
  {
    const example::Run verification(host, kZelProcessVerify);
    for (const Capture* target : {&capture, &other}) {
      // The frame before shows the hand in the same place, so the capture is accepted.
      example::Record first(host);
      ASSERT_EQ(ZelMatch_Process(host, &input, first.Output()), kZelOk);
      BIRHandle output = target->Handle();
      EXPECT_EQ(ZelMatch_Process(host, &input, &output), kZelErrorArgument);
      EXPECT_EQ(output, target->Handle());
      EXPECT_EQ(Render(output), kZelOk);
      int32_t usable = 7;
      EXPECT_EQ(ZelMatch_DistImageCheck(host, &output, &output, &usable), kZelErrorArgument);
      EXPECT_EQ(usable, 0);
      EXPECT_EQ(ZelMatch_DistImageCheck2(host, &output, &output, &usable), kZelErrorArgument);
    }
  }
  {
    const example::Run enrolment(host, kZelProcessEnrol);
    for (const Capture* target : {&capture, &other}) {
      const InputBIR enrolled = target->Input();
      BIRHandle output = 0;
      EXPECT_EQ(ZelMatch_CreateTemplate(host, &input, &enrolled, &output), kZelErrorArgument);
      EXPECT_EQ(output, 0U);
      EXPECT_EQ(Render(target->Handle()), kZelOk);
    }
  }
  EXPECT_TRUE(StillACapture(capture));
  EXPECT_TRUE(StillACapture(other));
}

}  // namespace
}  // namespace kel::test
