// The extension pages of a decoded template.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/bytes.h"
#include "base/error_record.h"
#include "template/page_list.h"

namespace kel {

/// The first data byte of an extension. A host may use any other value.
enum class ExtensionId : uint8_t { kIndex = 1, kCaptureInfo = 2 };

/// The most data that a page header can state.
inline constexpr size_t kMaxExtensionSize = kMaxPageLength - kPageHeaderSize;

/// The data of the first extension page, or null. The list keeps it.
const Bytes* GetExtensionData(const PageList& pages);

/// Replaces the data of the first extension page, which is appended when there is none. Code 259 beyond
/// `kMaxExtensionSize`, 2 beyond 65535 bytes.
Status SetExtensionData(ByteView data, PageList& pages, ErrorRecord& error);

/// Removes the first extension page, if any.
void RemoveExtensionData(PageList& pages);

/// Keeps only the last of the extension pages with this id.
void RemoveDuplicateExtensions(PageList& pages, ExtensionId id);

/// Sets the first extension page to capture information that nothing has been stamped into.
void AddDefaultExtension(PageList& pages);

void DumpExtensionPage(std::FILE& out, const ExtensionPage& page);

}  // namespace kel
