/*
 * Checks the calls that read or change the extension and the `dnum` of finished templates. A
 * change decodes the first stream and encodes it anew in the requested format, while the streams
 * after it are passed on as they are. The extension tests cover the size limit and the removal of
 * duplicates.
 */
#include "template/template_editing.h"

#include <gtest/gtest.h>

#include <array>

#include "stream_builder.h"
#include "template/extension_page.h"
#include "template/template_codec.h"

namespace kel {
namespace {

using namespace test;

TEST(TemplateEditing, ChangesTheFirstTemplateAndCopiesTheOthers) {
  // The line of `ChainPage` as a vector page.
  const Bytes vector = Page(7, Join({Words({2, 16, 12, 1, 2, 1}), {9, 3, 3, 4, 0x05}}));
  const Bytes stream = Join({Tag('V'), vector, OutlinePage(), CaptureInfoPage()});
  const std::array<ByteView, 2> streams{stream, stream};
  // What the first template becomes: version 7 gives it the tag "H2", and its vector page comes
  // back as chain code.
  const Bytes lines = Join({Tag('2'), ChainPage(), OutlinePage()});
  const TemplateFormat format{.version = 7};
  ErrorRecord error;
  // The new extension takes the place of the old one instead of joining it.
  EXPECT_EQ(*SetTemplateExtension(streams, Bytes{9, 8}, format, error),
            (EngineVector<Bytes>{Join({lines, Page(15, {9, 8})}), stream}));
  EXPECT_EQ(RemoveTemplateExtension(streams, format, error)->front(), lines);
  EXPECT_EQ(SetTemplateDnum(streams, 5, format, error)->front(),
            Join({Tag('2'), ChainPage(), OutlinePage(5), CaptureInfoPage()}));

  EXPECT_EQ(*GetTemplateExtension(stream, error), (Bytes{2, 3, 3, 0, 0, 0}));
  EXPECT_EQ(*GetTemplateDnum(stream, error), 0x8218);
  EXPECT_EQ(GetRecordFeatureCount(stream, error), 1);
}

TEST(TemplateEditing, TellsWhatIsAbsentFromWhatFails) {
  const Bytes stream = Join({Tag(), OutlinePage(), ChainPage()});
  ErrorRecord error;
  // Reading what is absent records no error, whereas setting it further down is a failure. The
  // line page here comes before the vein page, and its `dnum` is not found.
  EXPECT_FALSE(GetTemplateExtension(stream, error));
  EXPECT_FALSE(GetTemplateDnum(stream, error));
  EXPECT_FALSE(error.set);
  EXPECT_TRUE(SetTemplateDnum(std::array{ByteView(stream)}, 5, {}, error).Failed());
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kStepFailed);
  EXPECT_FALSE(GetRecordFeatureCount(Tag(), error));
}

TEST(ExtensionPage, OneThatCouldNotBeReadBackIsRefused) {
  const Bytes stream = SmallTemplate();
  const std::array streams{ByteView(stream)};
  ErrorRecord error;
  // With its two header bytes this makes 4095, the most that the twelve length bits can hold.
  const Bytes longest(4093, 7);
  EXPECT_EQ(*GetTemplateExtension(SetTemplateExtension(streams, longest, {}, error)->front(), error),
            longest);
  EXPECT_TRUE(SetTemplateExtension(streams, Bytes(4094, 7), {}, error).Failed());
  EXPECT_FALSE(EncodeTemplate({ExtensionPage{Bytes(4094, 7)}}, {}, error));
  EXPECT_EQ(error.code, ErrorCode::kNotPossible);
}

TEST(ExtensionPage, TheLastDuplicateStays) {
  // The first data byte identifies an extension. The empty page has none and must survive, as must
  // the order of the rest.
  PageList pages{ExtensionPage{{1, 'A'}}, ExtensionPage{{2}}, ExtensionPage{}, ExtensionPage{{1, 'B'}}};
  RemoveDuplicateExtensions(pages, ExtensionId::kIndex);
  ErrorRecord error;
  EXPECT_EQ(EncodeTemplate(pages, {}, error)->bytes,
            Join({Tag(), Page(15, {2}), Page(15, {}), Page(15, {1, 'B'})}));
}

}  // namespace
}  // namespace kel
