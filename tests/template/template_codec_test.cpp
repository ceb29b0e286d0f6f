/*
 * Checks that templates decode to the expected pages and encode back to the expected bytes.
 * Streams put together by hand pin the layout itself, while round trips take random lines from
 * pages or a feature set to bytes and back through `Encoded` and `Decoded`. Malformed streams,
 * refused allocations, dumps and drawings are tried separately. The variant tests come last: a
 * variant page builds on the lines of a capture before it, so the order of pages matters there.
 * Random lines come from fixed seeds, so a failing case can be repeated.
 */
#include "template/template_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "imaging/polyline.h"
#include "page_dump.h"
#include "stream_builder.h"
#include "support/memory_watch.h"
#include "support/sample_template.h"
#include "template/mask_page.h"
#include "template/template_drawing.h"

namespace kel {
namespace {

using namespace test;
using Types = std::vector<int>;

// A failed decode is reported but does not end the test: the caller gets an empty list, and its
// own comparisons then fail too instead of reading a missing result.
PageList Decoded(const Bytes& stream) {
  ErrorRecord error;
  auto pages = DecodeTemplate(stream, error);
  EXPECT_TRUE(pages) << "code " << static_cast<int>(error.code);
  return pages ? std::move(*pages) : PageList();
}

// Takes the pages by value because encoding consumes them, so a caller that passes a named list
// still has it afterwards.
Bytes Encoded(PageList pages, const TemplateEncoding& encoding = {}) {
  ErrorRecord error;
  return EncodeTemplate(std::move(pages), encoding, error).value().bytes;
}

// The numbers are the ones that `Page` puts into the top four bits of a page's header word, so
// expectations can be compared with hand-built streams.
Types TypesOf(const PageList& pages) {
  Types types;
  for (const TemplatePage& page : pages) types.push_back(static_cast<int>(GetPageType(page)));
  return types;
}

/// Two captures, each with its outline.
FeatureSet TwoCaptures() {
  Random random(5);
  FeatureSet features = SampleFeatures(random, 30);
  // The second capture gets lines of its own but a copy of the first outline, so there is an
  // outline for each of the two vein lists.
  features.veins.push_back(RandomLines(random, 3, 5, 9));
  features.outlines.push_back(features.outlines.front());
  return features;
}

TEST(TemplateCodec, AHandAssembledTemplateDecodesAndEncodesBack) {
  const FeatureSet features = ExtractFeatureSet(Decoded(SmallTemplate()));
  // Both expected lists are dense, with each pixel on the way. The five steps of the chain give
  // six points, (3, 4) to (8, 4), and the outline gains (1, 0), which lies between its two stored
  // points.
  const SegmentList veins{
      SegmentForm::kDense, 0, {16, 12}, {1, 2}, {{9, {{3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}}}}};
  const SegmentList outline{SegmentForm::kDense, 0x8218, {16, 12}, {}, {{1, {{0, 0}, {1, 0}, {2, 0}}}}};
  EXPECT_EQ(features.veins, EngineVector<SegmentList>{veins});
  EXPECT_EQ(features.outlines, EngineVector<SegmentList>{outline});

  ErrorRecord error;
  // The default encoding must therefore choose chain code for the veins and the tag "HB", the
  // forms that the hand-made stream uses.
  EXPECT_EQ(EncodeFeatureSet(features, {}, error)->bytes, SmallTemplate());
  // Leading bytes are zeros in front of the tag, and the template behind them stays the same.
  EXPECT_EQ(EncodeFeatureSet(features, {.leadingBytes = 16}, error)->bytes,
            Join({Bytes(16), SmallTemplate()}));
}

TEST(TemplateCodec, TheFormatSelectsTheTag) {
  const std::pair<TemplateFormat, char> cases[] = {{{2, true}, 'B'}, {{3, false}, 'L'},
                                                   {{6, true}, 'M'}, {{7, false}, '2'},
                                                   {{9, true}, '2'}, {{0x80000000, false}, '2'}};
  // Without pages a template is its two tag bytes alone. The version 0x80000000 has to count as a
  // late one, which it would not if it were compared as a negative number.
  for (const auto& [format, letter] : cases) EXPECT_EQ(Encoded({}, {.format = format}), Tag(letter));
}

TEST(TemplateCodec, RandomLinesComeBackFromEveryRepresentation) {
  for (const int count : {0, 40, 900}) {
    Random random(count);
    const FeatureSet features = SampleFeatures(random, count);
    for (const VeinKind kind : {VeinKind::kSegmentList, VeinKind::kChainCode, VeinKind::kOldChainCode,
                                VeinKind::kVector, VeinKind::kVariant}) {
      SCOPED_TRACE(testing::Message() << count << " lines, kind " << static_cast<int>(kind));
      ErrorRecord error;
      // Zero tolerances keep simplification from moving any point, so the lines can be compared
      // exactly.
      const TemplateEncoding encoding{.kind = kind, .options = {.veinTolerance = 0, .lineTolerance = 0}};
      const EncodedTemplate encoded = EncodeFeatureSet(features, encoding, error).value();
      EXPECT_EQ(encoded.overflowed, count == 900);
      // Bytes 2 and 3 are the first page's header word, low byte first. Its low twelve bits hold
      // the length, at most 4095; a page that outgrows them has 0 there. The checks further down
      // show that such a stream still decodes to all its pages.
      EXPECT_EQ(encoded.bytes[2] == 0 && (encoded.bytes[3] & 0xF) == 0, encoded.overflowed);

      // The expectation starts as the input and then takes on what a representation is unable to
      // keep.
      FeatureSet expected = features;
      for (Segment& segment : expected.veins.front().segment) {
        // This encoding of a variant keeps no line values, and decoding gives 255 for each.
        if (kind == VeinKind::kVariant) segment.val = 255;
        // Walks from the back, so an inserted point does not shift the pairs still to be visited.
        // Each segment needs at least one point, since the size less one would wrap around for an
        // empty one.
        for (size_t i = segment.point.size() - 1; kind == VeinKind::kOldChainCode && i > 0; --i) {
          const Point a = segment.point[i - 1];
          const Point b = segment.point[i];
          // The product is -1 just for diagonal steps on which x and y change in opposite
          // directions. The old chain code takes these in two steps: from (5, 5) to (6, 4) it
          // passes through (5, 4), the smaller x with the smaller y.
          if ((b.x - a.x) * (b.y - a.y) != -1) continue;
          segment.point.insert(segment.point.begin() + static_cast<ptrdiff_t>(i),
                               {std::min(a.x, b.x), std::min(a.y, b.y)});
        }
      }
      if (kind == VeinKind::kOldChainCode) expected.outlines.front().dnum = 0;

      const PageList pages = Decoded(encoded.bytes);
      // The values of `VeinKind` double as page types, so the cast gives the expected type of the
      // first page.
      EXPECT_EQ(TypesOf(pages), (Types{static_cast<int>(kind), 2, 15}));
      EXPECT_EQ(ExtractFeatureSet(pages).veins, expected.veins);
      EXPECT_EQ(ExtractFeatureSet(pages).outlines, expected.outlines);
    }
  }
}

TEST(TemplateCodec, TheOldLayoutYieldsAVeinPageAndALinePage) {
  // The old layout counts in half pixels: the size 32 by 24 becomes 16 by 12, and the start (6, 8)
  // becomes (3, 4). The second chain has the value 0x101; the bit above its low byte sends it to
  // the line page, where its value is 1.
  const Bytes stream =
      Join({{'C', 'F'}, Words({32, 24, 0, 2}), Words({6, 8, 5, 2}), {0x80}, Words({2, 2, 0x101, 0})});
  const PageList pages = Decoded(stream);
  ASSERT_EQ(TypesOf(pages), (Types{6, 2}));
  const FeatureSet features = ExtractFeatureSet(pages);
  EXPECT_EQ(features.veins[0], (SegmentList{SegmentForm::kDense, 0, {16, 12}, {}, {{5, {{3, 4}, {4, 4}}}}}));
  EXPECT_EQ(features.outlines[0].segment, (EngineVector<Segment>{{1, {{1, 1}}}}));
}

TEST(TemplateCodec, TheFirstTagGovernsConcatenatedTemplates) {
  // A variant in the long form, which only "HD", "HF" and "HV" select: a point of value 6, nothing deleted.
  const Bytes longVariant = Page(8, Join({Words({2, 16, 12, 0, 0, 1}), {6, 2, 9, 9}, Words({0})}));
  // The tag "HB" in the middle must not switch the reader to the short form. The value 6 proves
  // it, and the chain page's line follows the variant's own because nothing was deleted.
  const FeatureSet features =
      ExtractFeatureSet(Decoded(Join({Tag('D'), ChainPage(), Tag('B'), longVariant})));
  ASSERT_EQ(features.veins.size(), 2U);
  EXPECT_EQ(features.veins[1].segment, (EngineVector<Segment>{{6, {{9, 9}}}, features.veins[0].segment[0]}));

  const Bytes stream = SmallTemplate();
  ErrorRecord error;
  EXPECT_EQ(TypesOf(*DecodeTemplate(std::array<ByteView, 2>{stream, stream}, error)),
            (Types{5, 2, 15, 5, 2, 15}));
}

TEST(TemplateCodec, PagesWhoseHeaderSpellsATagArePages) {
  // One-point lines take 5 bytes in either kind, and a chain of two points 6.
  Random random(4);
  // The page must be 0x648 = 1608 bytes long for its header word 0x5648 to read as "HV": 2 for the
  // word, 12 for the list's header, 314 × 5 for the single points and 4 × 6 for the longer chains.
  SegmentList chains = RandomLines(random, 314, 1, 1);
  for (int i = 0; i < 4; ++i) chains.segment.push_back(RandomChain(random, 2));
  // Here the header word must be 0x3248, which reads as "H2", so the length is 584: 2 + 14 + 113 ×
  // 5, and 3 for the value and zero count of an empty segment.
  SegmentList plain = RandomLines(random, 113, 1, 1);
  plain.segment.emplace_back();

  for (const auto& [kind, lines, letter] :
       {std::tuple(VeinKind::kChainCode, chains, 'V'), std::tuple(VeinKind::kSegmentList, plain, '2')}) {
    const Bytes stream = Encoded({VeinPage{.lines = lines}}, {.kind = kind, .format = {.version = 7}});
    // Makes sure that the page really begins like a tag; if the sizes changed, the round trip
    // below would pass without testing anything.
    ASSERT_EQ(Bytes(stream.begin(), stream.begin() + 4), Join({Tag('2'), Tag(letter)}));
    EXPECT_EQ(ExtractFeatureSet(Decoded(stream)).veins, EngineVector<SegmentList>{lines});
  }
}

TEST(TemplateCodec, SkipsUnknownPagesAndUnreadBytes) {
  const Bytes padded = Page(12, Join({Words({0, 0}), {1, 2, 3}}));
  // The page of type 0 is dropped, while the one of type 12 is kept although three bytes follow
  // its zero count. The chain page is found because the reader goes on by page length, not from
  // where parsing stopped.
  EXPECT_EQ(TypesOf(Decoded(Join({Tag(), Page(0, {1, 2, 3}), padded, ChainPage()}))), (Types{12, 5}));
  EXPECT_TRUE(Decoded(Tag()).empty());
}

// An empty result has two meanings: the data holds no usable template, or decoding failed and
// recorded an error. The last column says which one is due.
TEST(TemplateCodec, BadDataGivesNothingOrAFailureAndClaimsNoMemory) {
  const struct {
    const char* what;
    Bytes stream;
    bool fails;
  } cases[] = {
      {"no tag", {'H', 'X', 0, 0}, false},
      {"half a tag", {'H'}, false},
      {"empty", {}, true},
      {"unknown page without length", Join({Tag(), Words({0})}), false},
      {"unknown tag between pages", Join({Tag(), ChainPage(), Words({0x4002})}), false},
      {"page shorter than its header", Join({Tag(), Words({0x5001}), ChainPage()}), false},
      {"page beyond the data", Join({Tag(), Words({0xF010, 0})}), true},
      {"body beyond its page", Join({Tag(), Page(1, {0, 9, 0}), ChainPage()}), false},
      {"extension without length", Join({Tag(), Words({0xF000, 2})}), false},
      {"huge chain count", Join({Tag(), Page(5, Words({16, 12, 0, 0, 0xFFFF, 0x7FFF}))}), false},
      {"huge old chain count", Join({{'C', 'F'}, Words({16, 12, 0, 0xFFFF})}), false},
      {"huge segment count", Join({Tag(), Page(3, Words({1, 0, 16, 12, 0, 0, 0xFFFF}))}), false},
      {"huge polyline count", Join({Tag(), Page(7, Words({2, 16, 12, 0, 0, 0xFFFF}))}), false},
      {"huge image count", Join({Tag(), Page(10, Words({0xFFFF, 0xFFFF}))}), false},
      {"dense outline", Join({Tag(), Page(2, Words({1, 0, 16, 12, 0, 0, 0}))}), true},
  };
  for (const auto& [what, stream, fails] : cases) {
    const MemoryWatch memory;
    ErrorRecord error;
    const auto pages = DecodeTemplate(stream, error);
    EXPECT_FALSE(pages) << what;
    EXPECT_EQ(pages.Failed(), fails) << what;
    EXPECT_TRUE(error.set || !fails) << what;
    // Counts such as 0xFFFF or 0x7FFFFFFF stand in pages without any elements. Reserving even one
    // byte per claimed element would exceed this bound, so a count has to be checked against the
    // data first.
    EXPECT_LT(memory.PeakBytes(), 4096) << what;
  }
}

TEST(TemplateCodec, VariantsCannotMultiplyTheReferenceWithoutBound) {
  Random random(3);
  Bytes stream = Encoded({VeinPage{.lines = RandomLines(random, 500, 100, 100)}});
  // Has no lines of its own and deletes none, so these 12 bytes would inherit the whole reference.
  // With 500 lines of 100 points, 3000 such pages would come to 150 million points from about 36
  // kB of stream.
  const Bytes inheritor = Page(8, Words({2, 128, 120, 0, 0}));
  for (int i = 0; i < 3000; ++i) stream.insert(stream.end(), inheritor.begin(), inheritor.end());
  const MemoryWatch memory;
  ErrorRecord error;
  EXPECT_TRUE(DecodeTemplate(stream, error).Failed());
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
  EXPECT_LT(memory.PeakBytes(), 32 << 20);
}

TEST(TemplateCodec, EveryRefusedAllocationIsRecordedAndLeaksNothing) {
  const Bytes stream = SmallTemplate();
  // Refuses the first allocation, then the second, and so on. The loop ends with the first round
  // that gets through without a refusal, so each allocation on the way has had its turn.
  for (int64_t request = 1;; ++request) {
    const MemoryWatch memory;
    const RefusedAllocation refusal(request);
    ErrorRecord error;
    try {
      EXPECT_TRUE(EncodeFeatureSet(std::move(*DecodeFeatureSet(stream, error)), {}, error));
    } catch (const std::bad_alloc&) {
      // The exception alone is not enough: the error must already be recorded when it gets here.
      EXPECT_EQ(error.code, ErrorCode::kOutOfMemory);
    }
    EXPECT_TRUE(memory.Balanced());
    if (!refusal.Happened()) break;
  }
}

TEST(TemplateCodec, PagesWithoutLinesKeepTheirHeaders) {
  // Size, offset and `dnum` must be written even though the count that follows is 0. An empty
  // extension is just its header word, with the length 2.
  const SegmentList empty{.attr = SegmentForm::kDense, .dnum = 0x8218, .size = {160, 120}, .offset = {3, 4}};
  const Bytes header = Words({1, 0x8218, 160, 120, 3, 4, 0});
  const std::pair<TemplatePage, Bytes> cases[] = {
      {VeinPage{.lines = empty}, Page(3, header)},
      {LinePage{.linelist = empty}, Page(2, header)},
      {MaskPage{.attr = MaskForm::kPolygon, .linelist = empty}, Page(9, Join({Words({2}), header}))},
      {ExtensionPage{}, Page(15, {})},
  };
  for (const auto& [page, bytes] : cases) {
    ErrorRecord error;
    ByteWriter out;
    ASSERT_EQ(WritePage(out, page, error), PageFit::kFits);
    EXPECT_EQ(out.Take(), bytes);
  }
}

TEST(StructurePages, AreCarriedThroughByteForByte) {
  const Bytes stream = Join({
      Tag(),
      Page(1, {7, 2, 0, 8, 9}),
      Page(9, Words({3, 0, 0, 0, 0, 0, 0, 0})),
      Page(10, Join({Words({1, 0, 4, 5, 6, 0, 1, 0, 3, 1, 7, 8, 3, 0}), {1, 2, 3}})),
      Page(11, Words({1, 0, 1, 2, 3, 4})),
      Page(12, Words({1, 0, 5, 0, 0, 1})),
      Page(13, Words({1, 0, 1, 2, 3, 4, 5, 6})),
      Page(14, Words({2, 0, 9, 0, 1, 2, 3, 4, 5, 6, 8, 0, 6, 5, 4, 3, 2, 1})),
      Page(15, {}),
  });
  const PageList pages = Decoded(stream);
  ASSERT_EQ(TypesOf(pages), (Types{1, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(std::get<ImageListPage>(pages[2]).image[0].subimage[0].offset, (ListOffset{7, 8}));
  // Numbers of 32 bits are stored low word first, so the words 0 and 1 make 0x10000.
  EXPECT_EQ(std::get<StatisPage>(pages[4]).statis[0].val, 0x10000U);
  EXPECT_EQ(std::get<MatchListPage>(pages[6]).match[1].similar, 8U);
  EXPECT_EQ(Encoded(pages), stream);
}

TEST(TemplateDump, ListsChainsFieldsAndExtensions) {
  const Bytes plain = Page(3, Join({Words({1, 0, 160, 120, 0, 0, 1}), {9, 1, 0, 3, 4}}));
  EXPECT_EQ(Dump(Decoded(Join({Tag(), ChainPage(), plain, Page(15, {2, 0x1F})}))),
            "<<VeinPage>>\n<<ChainCode>>\n num: 1\n 0 : x0 3 4, val 9, len 5, list 0 0 0 0 0\n"
            "<<VeinPage>>\n<<SegmentList>>\n"
            "attr = 1 (unsigned short)\ndnum = 0 (unsigned short)\nsize = 160 120 (unsigned short)\n"
            "offset = 0 0 (unsigned short)\nnum = 1 (unsigned short)\nallocnum = 1 (unsigned short)\n"
            ">>segment (pointer to 1 elements)\nsegment[0]:\nval = 9 (unsigned char)\ndelta: skipped\n"
            "num = 1 (unsigned short)\nallocnum = 1 (unsigned short)\npoint[0] = 3 4 (unsigned char)\n"
            "<<segment (pointer to 1 elements)\n"
            "<<ExtensionPage>>\nbytes: 2\ndata : 0x2 0x1f\n");
}

TEST(TemplateDump, ListsTheOtherRepresentationsAndStructurePages) {
  const std::string emptyList =
      "attr = 0 (unsigned short)\ndnum = 0 (unsigned short)\nsize = 0 0 (unsigned short)\n"
      "offset = 0 0 (unsigned short)\nnum = 0 (unsigned short)\nallocnum = 0 (unsigned short)\n";
  // A list of deleted lines is printed just when there is one. The similarity 0xFFFFFFFF comes out
  // as -1 because it is printed as a signed number, whereas 65535 stays as it is.
  const std::pair<TemplatePage, std::string> cases[] = {
      {VeinPage{.stored = OldChainCode{32, 24, -1, {{-2, 8, 0x105, {7, 7}}}}},
       "<<VeinPage>>\n<<OldChainCode>>\nsizex: 32\nsizey: 24\nback: -1\n num: 1\n"
       " 0 : x0 -2 8, val 261, len 2, list 7 7\n"},
      {VeinPage{.stored = VectorLines{}}, "<<VeinPage>>\n<<Vector>>\n" + emptyList},
      {VeinPage{.stored = Variant{}}, "<<VeinPage>>\n<<Variant>>\n" + emptyList},
      {VeinPage{.stored = Variant{.deleted = {3, 300}}},
       "<<VeinPage>>\n<<Variant>>\n" + emptyList + "<dellist>\n0: 3\n1: 300\n"},
      {MaskPage{.attr = MaskForm::kMarked}, "attr = 3 (unsigned short)\n>>linelist (embedded)\n" + emptyList +
                                                "<<linelist (embedded)\n>>seglist (embedded)\n" + emptyList +
                                                "<<seglist (embedded)\n"},
      {MatchListPage{{{0xFFFFFFFF, {1, 2, 3, 4, 5, 65535}}}},
       "num = 1 (int)\n>>match (pointer to 1 elements)\nmatch[0]:\nsimilar = -1 (int)\n"
       "A = 1 2 3 4 5 65535 (unsigned short)\n<<match (pointer to 1 elements)\n"},
  };
  for (const auto& [page, text] : cases) EXPECT_EQ(Dump({page}), text);
}

TEST(TemplateDrawing, ShowsEachListAtItsOffset) {
  ErrorRecord error;
  const auto image = DrawTemplateRGB(SmallTemplate(), error).value();
  // The image has to hold the 16 × 12 chain list moved by (1, 2), hence 17 × 14. The chain's first
  // point (3, 4) is therefore drawn at (4, 6), and (3, 4) itself stays blank.
  ASSERT_EQ(image.GetSize(), (Size{17, 14}));
  EXPECT_EQ(image(2, 0), (ColourPixel{0, 0, 255}));
  EXPECT_EQ(image(4, 6), (ColourPixel{255, 255, 255}));
  EXPECT_EQ(image(3, 4), ColourPixel{});
  // This page has no lines at all; its claimed size of 3.6 billion pixels is what gets it refused.
  EXPECT_FALSE(DrawTemplateRGB(Join({Tag(), Page(3, Words({1, 0, 60000, 60000, 0, 0, 0}))}), error));
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

TEST(FeatureSet, PagesAreBuiltInRotationAndEmptyMasksSkipped) {
  const PageList pages = BuildPageList({.veins = {{}, {}, {}}, .outlines = {{}}, .masks = {{}, {}}});
  // Each round takes the next vein list, outline and mask, as far as there are any: 3 2 9, then 3
  // 9, then 3. Building keeps empty masks; it is extraction that drops a mask page without a form.
  EXPECT_EQ(TypesOf(pages), (Types{3, 2, 9, 3, 9, 3}));
  EXPECT_EQ(ExtractFeatureSet({MaskPage{}, MaskPage{.attr = MaskForm::kMarked}}).masks.size(), 1U);
}

/// Stands in for the matcher: keeps the capture's lines whole and deletes the reference's second line.
class FixedDifference : public DifferenceCoder {
 public:
  std::optional<Variant> AlignAndCodeDiffPage(size_t /*pageIndex*/, const SegmentList& veins,
                                              const SegmentList& /*outline*/,
                                              const VariantReference& /*reference*/,
                                              const PageEncodeOptions& /*options*/,
                                              ErrorRecord& error) override {
    // Line indices count from 0, so 1 deletes the second line.
    return Variant{SimplifySegmentList(veins, 0, error).value(), {1}};
  }
};

// Leaves out the line values, which these variant pages do not preserve.
EngineVector<EngineVector<Point>> PointsOf(const SegmentList& list) {
  EngineVector<EngineVector<Point>> points;
  for (const Segment& segment : list.segment) points.push_back(segment.point);
  return points;
}

TEST(VariantPages, ALaterCaptureLosesItsLinePageAndInheritsTheRetainedLines) {
  const FeatureSet features = TwoCaptures();
  FixedDifference coder;
  const PageList pages =
      Decoded(Encoded(BuildPageList(features),
                      {.kind = VeinKind::kVariant, .options = {.veinTolerance = 0}, .coder = &coder}));
  ASSERT_EQ(TypesOf(pages), (Types{8, 2, 8}));
  // A decoded variant lists its own lines first and then the reference's remaining ones in their
  // old order.
  SegmentList expected = features.veins[1];
  for (size_t i = 0; i < features.veins[0].segment.size(); ++i) {
    if (i != 1) expected.segment.push_back(features.veins[0].segment[i]);
  }
  EXPECT_EQ(PointsOf(std::get<VeinPage>(pages[2]).lines), PointsOf(expected));

  ErrorRecord error;
  // The second capture has an outline, so it needs a coder to be compared with the first; without
  // one, encoding fails. A level of 0 is refused even with a coder.
  EXPECT_FALSE(EncodeFeatureSet(features, {.kind = VeinKind::kVariant}, error));
  EXPECT_FALSE(EncodeFeatureSet(
      features, {.kind = VeinKind::kVariant, .options = {.level = 0}, .coder = &coder}, error));
  EXPECT_EQ(error.code, ErrorCode::kInvalidArgument);
}

TEST(VariantPages, ACaptureCodedWithoutReferenceDecodesToItsOwnLines) {
  FeatureSet features = TwoCaptures();
  // Without its outline the second capture is coded on its own, so no coder is needed below.
  features.outlines.pop_back();
  // The mask cuts this line in two, so the reference ends up with more segments than it had.
  ErrorRecord error;
  features.veins[0].segment = {DensifySegment({.point = {{0, 50}, {127, 50}}}, error).value()};
  PageList pages = BuildPageList(features);
  ASSERT_TRUE(SetMaskPage(MaskRectangle{60, 0, 69, 127}, {}, pages, error));

  const FeatureSet decoded = ExtractFeatureSet(
      Decoded(Encoded(pages, {.kind = VeinKind::kVariant, .options = {.veinTolerance = 0}})));
  ASSERT_EQ(decoded.veins[0].segment.size(), 2U);
  // The line has 128 points, x from 0 to 127, and the mask takes the ten from 60 to 69, leaving 60
  // and 58. Neither piece may turn up among the second capture's lines.
  EXPECT_EQ(CountPoints(decoded.veins[0]), 118U);
  EXPECT_EQ(PointsOf(decoded.veins[1]), PointsOf(features.veins[1]));
}

TEST(VariantPages, AReferenceWhoseMaskWasNeverPlacedKeepsItsRepresentation) {
  PageList pages = Decoded(SmallTemplate());
  ErrorRecord error;
  // No rectangle is given, so the mask page is there without a placed mask. The vein page then
  // stays chain code, type 5, although variants are asked for.
  ASSERT_TRUE(SetMaskPage(std::nullopt, {}, pages, error));
  EXPECT_EQ(TypesOf(Decoded(Encoded(pages, {.kind = VeinKind::kVariant}))), (Types{5, 2, 9, 15}));
}

}  // namespace
}  // namespace kel
