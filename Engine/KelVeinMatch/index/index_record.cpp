/*
 * Turns templates into index records and fetches raw index data from decoded pages. The two batch
 * functions share one step per template and differ in where the demanded version comes from and in
 * the status that a mismatch gives. They work on the serialised bytes, whereas the last two
 * functions go through a page list.
 */
#include "index/index_record.h"

#include <utility>
#include <variant>

#include "index/index_page.h"
#include "template/extension_page.h"
#include "template/template_codec.h"

namespace kel {
namespace {

IndexResult<EngineVector<Bytes>> MakeRecords(std::span<const ByteView> streams, int version,
                                             IndexStatus otherVersion) {
  // Only the upper limit is tested here; `ForEachTemplate` turns away an empty list.
  if (streams.size() > kMaxIndexedTemplates) return IndexStatus::kInvalidArgument;
  return ForEachTemplate(streams, [=](ByteView stream) -> IndexResult<Bytes> {
    const auto payload = GetIndexPayload(stream);
    if (!payload) return payload.GetStatus();
    if (payload->version != version) return otherVersion;
    return AppendIndexPage(stream.first(kFormatTagSize), payload->bytes,
                           kPageHeaderSize + payload->bytes.size());
  });
}

}  // namespace

IndexResult<EngineVector<Bytes>> ExtractIndexRecords(std::span<const ByteView> streams, int version) {
  return MakeRecords(streams, version, IndexStatus::kUnusable);
}

IndexResult<IndexRecords> ExtractIndexRecordsSameVersion(std::span<const ByteView> streams) {
  if (streams.empty()) return IndexStatus::kInvalidArgument;
  // The first template sets the version for the rest. `front()` is undefined on an empty span, so
  // the check above has to come first.
  const int version = ReadIndexVersion(streams.front());
  auto records = MakeRecords(streams, version, IndexStatus::kInconsistent);
  if (!records) return records.GetStatus();
  return IndexRecords{std::move(*records), version};
}

IndexResult<Bytes> ExtractIndexFromPageList(const PageList& pages) {
  for (const TemplatePage& page : pages) {
    const auto* extension = std::get_if<ExtensionPage>(&page);
    if (extension == nullptr) continue;
    // Ends the search even if an index page follows, and keeps `front()` below valid.
    if (extension->data.empty()) return IndexStatus::kDoesNotFit;
    // The first byte is the id, and it stays in the returned data.
    if (ExtensionId{extension->data.front()} == ExtensionId::kIndex) return extension->data;
  }
  return IndexStatus::kAbsent;
}

IndexResult<Bytes> ExtractIndexFromTemplate(ByteView stream, ErrorRecord& error) {
  const auto pages = DecodeTemplate(stream, error);
  if (!pages) return IndexStatus::kInvalidArgument;
  return ExtractIndexFromPageList(*pages);
}

}  // namespace kel
