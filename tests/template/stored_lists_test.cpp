// Polyline lists as they are read back: where the data may end, and what their dumps say of each record.
#include <gtest/gtest.h>

#include <string>

#include "page_dump.h"
#include "stream_builder.h"
#include "template/page_stream.h"
#include "template/segment_codec.h"
#include "template/template_codec.h"

namespace kel {
namespace {

using test::Dump;
using test::Join;
using test::Page;
using test::Tag;
using test::Words;

/// One segment of value 5 through (10, 10), (11, 10), (12, 11), (12, 12), (13, 12): the differences +1 0,
/// +1 +1, 0 +1, +1 0 are the nibbles 1 0 1 1 0 1 1 0, low half first.
const Bytes kPointBytes = {10, 10, 0x01, 0x11, 0x10, 0x01};

TEST(StoredLists, DataThatEndsInsideASegmentIsAFailure) {
  const Bytes longForm = Join({Words({2, 20, 20, 0, 0, 1}), {5, 6}, kPointBytes});
  const Bytes shortForm = Join({Words({2, 20, 20, 1}), {6}, kPointBytes});
  const struct {
    ListForm form;
    const Bytes& bytes;
    size_t kept;
    bool failed;
  } cases[] = {
      {ListForm::kLong, longForm, 11, false},   // inside the header
      {ListForm::kLong, longForm, 12, false},   // before the value byte
      {ListForm::kLong, longForm, 13, true},    // before the byte length
      {ListForm::kLong, longForm, 14, true},    // before the point bytes
      {ListForm::kLong, longForm, 19, true},    // before the last point byte
      {ListForm::kShort, shortForm, 7, false},  // inside the header
      {ListForm::kShort, shortForm, 8, true},   // before the byte length
      {ListForm::kShort, shortForm, 12, true},  // inside the point bytes
  };
  for (const auto& c : cases) {
    ByteReader in(ByteView(c.bytes).first(c.kept));
    ErrorRecord error;
    const auto list = ReadSegmentList(in, c.form, error);
    EXPECT_FALSE(list) << c.kept;
    EXPECT_EQ(list.Failed(), c.failed) << c.kept;
    EXPECT_EQ(error.code, c.failed ? ErrorCode::kStepFailed : ErrorCode::kNone) << c.kept;
  }

  for (const auto& [form, bytes] : {std::pair{ListForm::kLong, longForm}, {ListForm::kShort, shortForm}}) {
    ByteReader in(bytes);
    ErrorRecord error;
    const auto list = ReadSegmentList(in, form, error);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->segment.at(0).point.size(), 5U);
  }
}

TEST(StoredLists, DumpsShowTheAllocatedCountsAndTheOwnershipWord) {
  // Decoding grows a segment's points to 4 slots, then to twice the count: 8 for five points. Arrays that a
  // reader sizes from their stored count have that many slots.
  const Bytes vector = Page(7, Join({Words({2, 20, 20, 0, 0, 1}), {5, 6}, kPointBytes}));
  const std::string vectorDump =
      "<<VeinPage>>\n<<Vector>>\n"
      "attr = 2 (unsigned short)\ndnum = 0 (unsigned short)\nsize = 20 20 (unsigned short)\n"
      "offset = 0 0 (unsigned short)\nnum = 1 (unsigned short)\nallocnum = 1 (unsigned short)\n"
      ">>segment (pointer to 1 elements)\nsegment[0]:\nval = 5 (unsigned char)\ndelta: skipped\n"
      "num = 5 (unsigned short)\nallocnum = 8 (unsigned short)\n"
      "point[0] = 10 10 (unsigned char)\npoint[1] = 11 10 (unsigned char)\npoint[2] = 12 11 (unsigned char)\n"
      "point[3] = 12 12 (unsigned char)\npoint[4] = 13 12 (unsigned char)\n"
      "<<segment (pointer to 1 elements)\n";
  // A subimage read from memory has its bytes mapped, not owned: its ownership word is 0.
  const Bytes images = Page(10, Join({Words({1, 0, 4, 5, 6, 0, 1, 0, 3, 1, 7, 8, 3, 0}), {1, 2, 3}}));
  const std::string imagesDump =
      "num = 1 (int)\n>>image (pointer to 1 elements)\nimage[0]:\nsize = 4 5 (unsigned short)\n"
      "attr = 6 (int)\nnum = 1 (int)\n>>subimage (pointer to 1 elements)\nsubimage[0]:\n"
      "size = 3 1 (unsigned short)\noffset = 7 8 (unsigned short)\nbytes = 3 (int)\nalloc = 0 (int)\n"
      "image[0] = 1 (unsigned char)\nimage[1] = 2 (unsigned char)\nimage[2] = 3 (unsigned char)\n"
      "<<subimage (pointer to 1 elements)\n<<image (pointer to 1 elements)\n";

  ErrorRecord error;
  const auto pages = DecodeTemplate(Join({Tag(), vector, images}), error);
  ASSERT_TRUE(pages) << static_cast<int>(error.code);
  EXPECT_EQ(Dump(*pages), vectorDump + imagesDump);
}

TEST(StoredLists, ADecodedChainHasTheSlotsThatAppendingGaveIt) {
  // A line page whose polyline runs from (0, 0) to (9, 0): its chain of 10 points is appended one by one,
  // into 8 slots and then 16.
  const Bytes line = Page(2, Join({Words({2, 0, 16, 12, 0, 0, 1}), {1, 2, 0, 0, 0, 9, 0}}));
  ErrorRecord error;
  const auto pages = DecodeTemplate(Join({Tag(), line}), error);
  ASSERT_TRUE(pages) << static_cast<int>(error.code);
  const std::string dump = Dump(*pages);
  const std::string chain = ">>seglist (embedded)\nattr = 1 (unsigned short)\n";
  const size_t at = dump.find(chain);
  ASSERT_NE(at, std::string::npos) << dump;
  EXPECT_NE(dump.find("num = 10 (unsigned short)\nallocnum = 16 (unsigned short)\npoint[0] = 0 0", at),
            std::string::npos)
      << dump;
}

}  // namespace
}  // namespace kel
