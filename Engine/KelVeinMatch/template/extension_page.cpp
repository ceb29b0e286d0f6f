#include "template/extension_page.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kel {
namespace {

constexpr SourceFile kFile{34};

/// Id, version, a constant, and the three bytes that capture_info.h stamps.
constexpr std::array<uint8_t, 6> kDefaultCaptureInfo{2, 3, 3, 0, 0, 0};

void StoreExtension(ByteView data, PageList& pages) {
  ExtensionPage page{Bytes(data.begin(), data.end())};
  if (auto* first = FindPage<ExtensionPage>(pages)) {
    *first = std::move(page);
  } else {
    pages.emplace_back(std::move(page));
  }
}

}  // namespace

const Bytes* GetExtensionData(const PageList& pages) {
  const auto* page = FindPage<ExtensionPage>(pages);
  return page != nullptr ? &page->data : nullptr;
}

Status SetExtensionData(ByteView data, PageList& pages, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!std::in_range<uint16_t>(data.size())) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  if (data.size() > kMaxExtensionSize) return Fail(kFile, ErrorCode::kNotPossible, error);
  StoreExtension(data, pages);
  return kOk;
}

void RemoveExtensionData(PageList& pages) {
  if (const auto index = FindPageIndex<ExtensionPage>(pages)) {
    pages.erase(pages.begin() + static_cast<ptrdiff_t>(*index));
  }
}

void RemoveDuplicateExtensions(PageList& pages, ExtensionId id) {
  const auto hasId = [id](const TemplatePage& page) {
    const auto* extension = std::get_if<ExtensionPage>(&page);
    return extension != nullptr && !extension->data.empty() && ExtensionId{extension->data.front()} == id;
  };
  const auto found = std::find_if(pages.rbegin(), pages.rend(), hasId);
  if (found == pages.rend()) return;
  const auto last = std::prev(found.base());
  pages.erase(std::remove_if(pages.begin(), last, hasId), last);
}

void AddDefaultExtension(PageList& pages) { StoreExtension(kDefaultCaptureInfo, pages); }

void DumpExtensionPage(std::FILE& out, const ExtensionPage& page) {
  std::fprintf(&out, "<<ExtensionPage>>\nbytes: %d\ndata :", static_cast<int>(page.data.size()));
  for (const unsigned byte : page.data) std::fprintf(&out, " 0x%0x", byte);
  std::fputs("\n", &out);
}

}  // namespace kel
