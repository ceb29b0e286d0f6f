#include <gtest/gtest.h>

#include <array>

#include "stream_builder.h"
#include "template/capture_info.h"
#include "template/extension_stream.h"
#include "template/flag_word.h"

namespace kel {
namespace {

using namespace test;

Bytes Found(const Outcome<ByteView>& found) { return found ? Bytes(found->begin(), found->end()) : Bytes(); }

TEST(PageWalker, FindsPagesAndStopsWhereItCannotStep) {
  ErrorRecord error;
  EXPECT_EQ(Found(FindStreamPage(SmallTemplate(), PageType::kExtension, error)), (Bytes{2, 3, 3, 0, 0, 0}));
  for (const Bytes& stream : {SmallTemplate(), Join({Tag(), Words({0x5000}), Page(9, {1})}),
                              Join({{'C', 'F'}, Words({0x100, 0x100, 0, 0})})}) {
    EXPECT_FALSE(FindStreamPage(stream, PageType::kMask, error));
  }
  EXPECT_FALSE(error.set);
}

TEST(PageWalker, EveryOperationRefusesAPageThatOverrunsTheBuffer) {
  Bytes stream = SmallTemplate();
  stream.pop_back();
  const Bytes before = stream;
  ErrorRecord error;
  EXPECT_TRUE(FindStreamPage(stream, PageType::kExtension, error).Failed());
  EXPECT_TRUE(FindExtensionInStream(stream, ExtensionId::kCaptureInfo, error).Failed());
  EXPECT_FALSE(WriteExtensionInStreams(std::array{MutableByteView(stream)}, Bytes{2, 9},
                                       ExtensionId::kCaptureInfo, error));
  EXPECT_FALSE(StripExtensionPages(std::array{ByteView(stream)}, error));
  EXPECT_FALSE(MoveExtensionsLast(stream, error));
  EXPECT_FALSE(StampCaptureInfo(stream, {}, error));
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
  EXPECT_EQ(stream, before);
}

TEST(ExtensionStream, ExtensionsNestedInTheIndexAreFoundAndSurviveStripping) {
  // The unknown version 9 has one block of four bytes, its zero word and some padding.
  const Bytes scanned = Page(15, Join({{1, 0, 9, 1, 0, 0}, Words({0x1004, 0xF0F0, 0, 0})}));
  for (const Bytes& index :
       {IndexPage(1, 256), IndexPage(3, 534), IndexPage(4, 534), IndexPage(4, 1072), scanned}) {
    SCOPED_TRACE(index.size());
    Bytes stream = Join({Tag(), CaptureInfoPage(), ChainPage(), index, OutlinePage()});
    const Bytes indexData(index.begin() + 2, index.end());
    const Bytes moved =
        Join({Tag(), ChainPage(), OutlinePage(), Page(15, Join({indexData, CaptureInfoPage()}))});
    ErrorRecord error;
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(MoveExtensionsLast(stream, error), MoveResult::kMoved);
      EXPECT_EQ(stream, moved);
    }
    EXPECT_EQ(Found(FindExtensionInStream(stream, ExtensionId::kIndex, error)), indexData);
    EXPECT_EQ(Found(FindExtensionInStream(stream, ExtensionId::kCaptureInfo, error)),
              (Bytes{2, 3, 3, 0, 0, 0}));
    EXPECT_EQ(StripExtensionPages(std::array{ByteView(stream)}, error)->streams.front(), SmallTemplate());
  }
}

TEST(ExtensionStream, MovingLeavesTheBufferAloneWhenItCannotSucceed) {
  ErrorRecord error;
  Bytes plain = SmallTemplate();
  EXPECT_EQ(MoveExtensionsLast(plain, error), MoveResult::kNoIndex);
  for (const Bytes& before : {Join({SmallTemplate(), IndexPage(1, 256), IndexPage(1, 256)}),
                              Join({Tag(), Page(15, Bytes(3838, 7)), IndexPage(1, 256)})}) {
    Bytes stream = before;
    EXPECT_FALSE(MoveExtensionsLast(stream, error));
    EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNotPossible);
    EXPECT_EQ(stream, before);
  }
}

TEST(ExtensionStream, StrippingReportsPerTemplateAndLosesNoPage) {
  const Bytes bare = Join({Tag(), ChainPage()});
  const Bytes unsized = Join({Words({0xC000, 0, 0}), OutlinePage()});
  const Bytes mixed = Join({bare, CaptureInfoPage(), unsized});
  const Bytes shortIndex = Join({bare, IndexPage(3, 20)});
  ErrorRecord error;
  const auto stripped = StripExtensionPages(std::array<ByteView, 3>{bare, mixed, shortIndex}, error).value();
  EXPECT_EQ(stripped.result, StreamResult::kDone);
  EXPECT_EQ(stripped.streams, (EngineVector<Bytes>{{}, Join({bare, unsized}), bare}));
  EXPECT_EQ(StripExtensionPages(std::array<ByteView, 1>{bare}, error)->result, StreamResult::kAbsent);
  EXPECT_EQ(StripExtensionPages(std::array<ByteView, 1>{Tag()}, error)->result, StreamResult::kMalformed);
}

TEST(ExtensionStream, WritesIntoTheFirstBlockWithRoom) {
  Bytes first = Join({Tag(), Page(15, {7, 0}), Page(15, {7, 0, 0, 0}), Page(15, {7, 0, 0})});
  Bytes second = SmallTemplate();
  const std::array<MutableByteView, 2> streams{first, second};
  ErrorRecord error;
  EXPECT_EQ(WriteExtensionInStreams(streams, Bytes{7, 8, 9}, ExtensionId{7}, error), StreamResult::kDone);
  EXPECT_EQ(first, Join({Tag(), Page(15, {7, 0}), Page(15, {7, 8, 9, 0}), Page(15, {7, 0, 0})}));
  EXPECT_EQ(second, SmallTemplate());
  EXPECT_EQ(WriteExtensionInStreams(streams, Bytes(5, 7), ExtensionId{7}, error), StreamResult::kAbsent);
}

TEST(FlagWord, IsReadInPlace) {
  ErrorRecord error;
  EXPECT_EQ(GetTemplateBlockField(SmallTemplate(), error)->word, 0x8218);
  Bytes cut = Join({Tag(), OutlinePage()});
  cut.resize(7);
  const std::pair<Bytes, StreamResult> cases[] = {
      {Join({Tag(), ChainPage()}), StreamResult::kAbsent},
      {Join({Tag(), Page(2, Bytes(14))}), StreamResult::kMalformed},
      {Join({Tag(), Page(0, {1}), OutlinePage()}), StreamResult::kMalformed},
      {Join({Tag(), ChainPage(), Page(15, {})}), StreamResult::kMalformed},
      {Join({{'C', 'F'}, OutlinePage()}), StreamResult::kMalformed},
      {cut, StreamResult::kMalformed},
  };
  for (const auto& [stream, result] : cases) EXPECT_EQ(GetTemplateBlockField(stream, error)->result, result);
  EXPECT_FALSE(GetTemplateBlockField(Bytes(4, 'H'), error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(FlagWord, WritingStopsAtTheFirstTemplateWithoutOne) {
  Bytes first = SmallTemplate();
  Bytes second = Join({Tag(), ChainPage()});
  Bytes third = SmallTemplate();
  ErrorRecord error;
  EXPECT_EQ(SetTemplateBlockField(std::array<MutableByteView, 3>{first, second, third}, 0x1234, error),
            StreamResult::kAbsent);
  EXPECT_EQ(first, Join({Tag(), ChainPage(), OutlinePage(0x1234), CaptureInfoPage()}));
  EXPECT_EQ(third, SmallTemplate());
}

TEST(CaptureInfo, FieldsShareTheirBytesWithoutDisturbingEachOther) {
  Bytes stream = Join({Tag(), CaptureInfoPage()});
  ErrorRecord error;
  EXPECT_EQ(StampCaptureInfo(stream, {7, 2, 500, 113}, error), StreamResult::kDone);
  EXPECT_EQ(stream, Join({Tag(), Page(15, {2, 3, 3, 0x67, 0x71, 0})}));

  using enum CaptureInfoField;
  for (const auto& [field, value] :
       {std::pair(kIndexType, 0x13), {kEngineVersion, 0xEAB}, {kCorrectionMode, 1}}) {
    EXPECT_EQ(SetCaptureInfo(stream, field, value, error), StreamResult::kDone);
  }
  EXPECT_EQ(stream, Join({Tag(), Page(15, {2, 3, 3, 0x47, 0xAB, 0x32})}));
  for (const auto& [field, value] : {std::pair(kMatchingMode, 7U),
                                     {kCorrectionMode, 0U},
                                     {kLineMapCounted, 1U},
                                     {kIndexType, 3U},
                                     {kEngineVersion, 0x2ABU}}) {
    EXPECT_EQ(GetCaptureInfo(stream, field, error)->value, value);
  }
  EXPECT_FALSE(SetCaptureInfo(stream, CaptureInfoField{0x0180}, 1, error));
  EXPECT_FALSE(GetCaptureInfo(stream, kAll, error));
}

TEST(CaptureInfo, OldAndShortExtensions) {
  using enum CaptureInfoField;
  ErrorRecord error;
  const Bytes old = Join({Tag(), Page(15, {2, 2, 3, 0x67, 0x71, 0})});
  EXPECT_EQ(GetCaptureInfo(old, kLineMapCounted, error)->result, StreamResult::kAbsent);
  EXPECT_EQ(GetCaptureInfo(old, kEngineVersion, error)->value, 113U);
  EXPECT_EQ(GetCaptureInfo(old, kIndexType, error)->result, StreamResult::kAbsent);
  EXPECT_EQ(GetCaptureInfo(Join({old, IndexPage(2, 534)}), kIndexType, error)->value, 2U);

  Bytes cut = Join({Tag(), Page(15, {2, 3, 3, 0x67, 0x71})});
  EXPECT_EQ(GetCaptureInfo(cut, kEngineVersion, error)->result, StreamResult::kMalformed);
  EXPECT_EQ(SetCaptureInfo(cut, kMatchingMode, 1, error), StreamResult::kMalformed);
}

}  // namespace
}  // namespace kel
