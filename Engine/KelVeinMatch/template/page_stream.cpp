/*
 * Converts a template between its byte stream and a list of pages, leaving the bodies in their
 * stored form. Reading takes the tag, then alternates between finding a header and handing the
 * body to the reader for its type. A stated length limits that reader and fixes where the next
 * header is; without one the body has to mark its own end. Writing goes the other way, and a
 * page's length is filled in after its body, once it is known.
 */
#include "template/page_stream.h"

#include <utility>

#include "base/overloaded.h"
#include "template/extension_page.h"
#include "template/field_table.h"

namespace kel {
namespace {

constexpr SourceFile kFile{26};
constexpr SourceFile kExtensionFile{34};
constexpr SourceFile kFieldTableFile{46};

// A structure that cannot be read comes back as nothing, with which `ReadPageList` gives up the
// whole template.
template <typename Page>
Outcome<TemplatePage> ReadStructurePage(ByteReader& body, ErrorRecord& error) {
  auto page = ReadStruct<Page>(body, error);
  if (!page) return kNothing;
  return TemplatePage(std::move(*page));
}

/// An extension has no end of its own: it is as long as its header says.
Outcome<TemplatePage> ReadExtensionPage(ByteReader& body, PageHeader header, ErrorRecord& error) {
  // Without a length the extension would swallow the rest of the stream, later pages included.
  if (header.length == 0) {
    static_cast<void>(Fail(kExtensionFile, ErrorCode::kInvalidArgument, error));
    return kNothing;
  }
  // Asking for exactly what remains cannot fail, hence no test.
  const ByteView data = *body.Map(body.Remaining());
  return TemplatePage(ExtensionPage{Bytes(data.begin(), data.end())});
}

Outcome<TemplatePage> ReadPageBody(ByteReader& body, PageHeader header, FormatTag tag, ErrorRecord& error) {
  if (IsVeinPageType(header.type)) {
    auto page = ReadVeinPage(body, static_cast<VeinKind>(header.type), tag, error);
    if (!page) return page.Reason();
    return TemplatePage(std::move(*page));
  }
  switch (header.type) {
    case PageType::kBytes:
      return ReadStructurePage<BytePage>(body, error);
    case PageType::kLine:
      return ReadStructurePage<LinePage>(body, error);
    case PageType::kMask:
      return ReadStructurePage<MaskPage>(body, error);
    case PageType::kImageList:
      return ReadStructurePage<ImageListPage>(body, error);
    case PageType::kRectList:
      return ReadStructurePage<RectListPage>(body, error);
    case PageType::kStatis:
      return ReadStructurePage<StatisPage>(body, error);
    case PageType::kAffine:
      return ReadStructurePage<AffinePage>(body, error);
    case PageType::kMatchList:
      return ReadStructurePage<MatchListPage>(body, error);
    case PageType::kExtension:
      return ReadExtensionPage(body, header, error);
    default:
      return kNothing;
  }
}

/// Reads the page whose header was just read. A stated length confines the body's reader, and what that
/// leaves unread is skipped.
Outcome<TemplatePage> ReadPage(ByteReader& in, PageHeader header, FormatTag tag, ErrorRecord& error) {
  // Length 0 means unstated: the body is read straight from `in`, which then stands wherever the
  // body's reader stopped.
  if (header.length == 0) return ReadPageBody(in, header, tag, error);
  if (header.length < kPageHeaderSize) return kNothing;
  // The copy keeps the start of the body while `in` moves on. With a stated length of 10, `in`
  // goes 8 bytes ahead, even if the body's reader stops after 5.
  ByteReader atBody = in;
  const size_t bodySize = header.length - kPageHeaderSize;
  if (!in.Seek(in.Position() + bodySize, error)) return kFailed;
  ByteReader body(*atBody.Map(bodySize));
  return ReadPageBody(body, header, tag, error);
}

/// The next page header, passing over the tags of further templates; empty at the end of the data. The page
/// type decides what a word is: "H2" and "HV" are also the headers of vein pages of 584 and 1608 bytes.
std::optional<PageHeader> ReadPageHeader(ByteReader& in) {
  while (const auto word = in.ReadU16()) {
    const PageHeader header = PageHeader::FromWord(*word);
    if (header.type != PageType::kTag) return header;
    if (FormatTag{*word} == FormatTag::kCF) return PageHeader{.type = PageType::kOldChainCode};
    // The type is the tag's, but the word is no known tag. No reader handles it, so `ReadPageList`
    // ends with nothing instead of skipping it.
    if (!IsFormatTag(*word)) return PageHeader{.type = PageType::kTag};
  }
  return std::nullopt;
}

Status WritePageBody(ByteWriter& out, const TemplatePage& page, ErrorRecord& error) {
  const auto writeExtension = [&](const ExtensionPage& extension) -> Status {
    if (extension.data.size() > kMaxExtensionSize) {
      return Fail(kExtensionFile, ErrorCode::kNotPossible, error);
    }
    out.WriteBytes(extension.data);
    return kOk;
  };
  return std::visit(Overloaded{
                        writeExtension,
                        [&](const VeinPage& vein) { return WriteVeinPage(out, vein, error); },
                        [&](const auto& structure) { return WriteStruct(out, structure, error); },
                    },
                    page);
}

}  // namespace

std::optional<FormatTag> ReadTemplateFormatTag(ByteView stream) {
  const auto word = ByteReader(stream).ReadU16();
  if (!word || !IsFormatTag(*word)) return std::nullopt;
  return FormatTag{*word};
}

Outcome<PageList> ReadPageList(ByteView stream, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  const auto tag = ReadTemplateFormatTag(stream);
  if (!tag) return kNothing;

  constexpr size_t kUsualPageCount = 4;
  PageList pages;
  pages.reserve(kUsualPageCount);
  // The old layout's tag also serves as the header of its page.
  ByteReader in(*tag == FormatTag::kCF ? stream : stream.subspan(kFormatTagSize));
  while (const auto header = ReadPageHeader(in)) {
    // An unknown page leaves its trace in the record, although reading goes on behind it.
    const bool unknown = header->type == PageType::kNone;
    if (unknown) static_cast<void>(Fail(kFieldTableFile, ErrorCode::kStepFailed, error));
    auto page = ReadPage(in, *header, *tag, error);
    // An unknown page of length 12 is dropped: `ReadPage` has already moved `in` 10 bytes on. With
    // length 0 nothing tells where the next header is, so reading ends, as it does when a known
    // page is unreadable.
    if (page) {
      pages.push_back(std::move(*page));
    } else if (page.Failed() || !unknown || header->length < kPageHeaderSize) {
      return page.Reason();
    }
  }
  return pages;
}

std::optional<PageFit> WritePage(ByteWriter& out, const TemplatePage& page, ErrorRecord& error) {
  const size_t start = out.Position();
  PageHeader header{.type = GetPageType(page)};
  // Holds the place of the header, whose length is not known until the body is written.
  out.Write(header.Word());
  if (!WritePageBody(out, page, error)) return kFailed;

  header.length = out.Position() - start;
  out.Seek(start);
  out.Write(header.Word());
  // For a page begun at 2 with 98 bytes of body the length is 100, and writing goes on at 102.
  out.Seek(start + header.length);
  return header.length > kMaxPageLength ? PageFit::kOverflowed : PageFit::kFits;
}

std::optional<PageFit> WritePageList(ByteWriter& out, const PageList& pages, TemplateFormat format,
                                     ErrorRecord& error) {
  const StageScope stage(kFile, error);
  out.Write(ChooseFormatTag(format));
  PageFit fit = PageFit::kFits;
  for (const TemplatePage& page : pages) {
    const auto pageFit = WritePage(out, page, error);
    if (!pageFit) return kFailed;
    // Overflow is remembered rather than returned, so the later pages are still written and cannot
    // reset it.
    if (*pageFit == PageFit::kOverflowed) fit = PageFit::kOverflowed;
  }
  return fit;
}

void DumpPage(std::FILE& out, const TemplatePage& page) {
  const auto dumpStructure = [&](const auto& structure) {
    std::fprintf(stderr, "<<Structure No.%d page>>\n", static_cast<int>(GetPageType(page)));
    DumpStruct(out, structure);
  };
  // The vein and extension lambdas match exactly and so win over the generic one, whatever their
  // order.
  std::visit(Overloaded{
                 dumpStructure,
                 [&](const VeinPage& vein) { DumpVeinPage(out, vein); },
                 [&](const ExtensionPage& extension) { DumpExtensionPage(out, extension); },
             },
             page);
}

void DumpPageList(std::FILE& out, const PageList& pages) {
  for (const TemplatePage& page : pages) DumpPage(out, page);
}

}  // namespace kel
