// Reads and writes a template page by page, with every body in its stored form.
#pragma once

#include <cstdio>
#include <optional>

#include "base/byte_stream.h"
#include "base/outcome.h"
#include "template/page_list.h"
#include "template/stream_format.h"

namespace kel {

/// The tag that `stream` starts with; empty when it is no template.
std::optional<FormatTag> ReadTemplateFormatTag(ByteView stream);

/// Reads all pages, including those of further templates in the same buffer, under the first tag. Gives
/// nothing when the data is no template or a page is unreadable, and fails when a page overruns the data.
Outcome<PageList> ReadPageList(ByteView stream, ErrorRecord& error);

/// Whether a header can state the length of everything that was written.
enum class PageFit { kFits, kOverflowed };

/// Writes header and body. An extension too long for its header could not be read back: code 259.
std::optional<PageFit> WritePage(ByteWriter& out, const TemplatePage& page, ErrorRecord& error);

/// Writes the tag, then every page.
std::optional<PageFit> WritePageList(ByteWriter& out, const PageList& pages, TemplateFormat format,
                                     ErrorRecord& error);

/// Text dumps for debugging. The title of a structure page goes to the standard error stream.
void DumpPage(std::FILE& out, const TemplatePage& page);
void DumpPageList(std::FILE& out, const PageList& pages);

}  // namespace kel
