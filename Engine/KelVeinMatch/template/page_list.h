// A template in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <variant>

#include "base/bytes.h"
#include "imaging/segment_linking.h"
#include "template/stream_format.h"
#include "template/structure_pages.h"
#include "template/vein_page.h"

namespace kel {

/// Bytes that the format does not interpret. The first is the extension's id.
struct ExtensionPage {
  static constexpr PageType kType = PageType::kExtension;
  Bytes data;
};

using TemplatePage = std::variant<VeinPage, LinePage, MaskPage, ExtensionPage, BytePage, ImageListPage,
                                  RectListPage, StatisPage, AffinePage, MatchListPage>;

/// The pages in stream order: per capture a vein page, its line page and perhaps a mask page; then the
/// extensions. Readers accept any order.
using PageList = EngineVector<TemplatePage>;

PageType GetPageType(const TemplatePage& page);

/// The index of the first `Page` at or after `start`.
template <typename Page>
std::optional<size_t> FindPageIndex(const PageList& pages, size_t start = 0) {
  for (size_t index = start; index < pages.size(); ++index) {
    if (std::holds_alternative<Page>(pages[index])) return index;
  }
  return std::nullopt;
}

/// The first `Page` at or after `start`, or null. Valid until the list gains or loses a page.
template <typename Page>
auto* FindPage(auto& pages, size_t start = 0) {
  const auto index = FindPageIndex<Page>(pages, start);
  return index ? std::get_if<Page>(&pages[*index]) : nullptr;
}

/// An empty `Page` at `index` (at most the page count): one of that type there is replaced, any other moves
/// up.
template <typename Page>
Page& ReplacePageAt(size_t index, PageList& pages) {
  if (index == pages.size() || !std::holds_alternative<Page>(pages[index])) {
    pages.emplace(pages.begin() + static_cast<ptrdiff_t>(index));
  }
  return pages[index].template emplace<Page>(Page{});
}

/// Runs `LinkSegmentEnds` on the lines of every vein page, and stops at one that has none left.
std::optional<LinkResult> LinkPageListSegmentEnds(int tolerance, PageList& pages, ErrorRecord& error);

}  // namespace kel
