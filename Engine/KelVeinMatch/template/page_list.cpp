/*
 * Tells the type of a page, and links the segment ends of the vein pages in list order.
 */
#include "template/page_list.h"

#include "base/overloaded.h"

namespace kel {
namespace {

constexpr SourceFile kLinkingFile{44};

}  // namespace

// Vein kinds share their numbers with the page types, hence the cast.
PageType GetPageType(const TemplatePage& page) {
  return std::visit(Overloaded{
                        [](const VeinPage& vein) { return static_cast<PageType>(vein.Kind()); },
                        []<typename Page>(const Page&) { return Page::kType; },
                    },
                    page);
}

std::optional<LinkResult> LinkPageListSegmentEnds(int tolerance, PageList& pages, ErrorRecord& error) {
  if (tolerance < 0) return Fail(kLinkingFile, ErrorCode::kInvalidArgument, error);
  for (TemplatePage& page : pages) {
    if (auto* vein = std::get_if<VeinPage>(&page)) {
      const auto result = LinkSegmentEnds(tolerance, vein->lines, error);
      // An empty result differs from `kLinked` too, so a failure also ends the loop.
      if (result != LinkResult::kLinked) return result;
    }
  }
  return LinkResult::kLinked;
}

}  // namespace kel
