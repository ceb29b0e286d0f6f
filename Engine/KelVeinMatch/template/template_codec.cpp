#include "template/template_codec.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "template/extension_page.h"

namespace kel {
namespace {

constexpr SourceFile kFile{42};

}  // namespace

Outcome<PageList> DecodeTemplate(std::span<const ByteView> streams, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (streams.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  PageList pages;
  for (const ByteView stream : streams) {
    if (stream.empty()) return Fail(kFile, ErrorCode::kStepFailed, error);
    auto read = ReadPageList(stream, error);
    if (!read) return read.Reason();
    if (pages.empty()) {
      pages = std::move(*read);
    } else {
      std::ranges::move(*read, std::back_inserter(pages));
    }
  }
  if (!DecodePageList(pages, error)) return kFailed;
  return pages;
}

Outcome<PageList> DecodeTemplate(ByteView stream, ErrorRecord& error) {
  return DecodeTemplate(std::span(&stream, 1), error);
}

std::optional<EncodedTemplate> EncodeTemplate(PageList pages, const TemplateEncoding& encoding,
                                              ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!EncodePageList(encoding.kind, encoding.options, encoding.coder, pages, error)) return kFailed;
  ByteWriter out;
  out.Seek(encoding.leadingBytes);
  const auto fit = WritePageList(out, pages, encoding.format, error);
  if (!fit) return kFailed;
  return EncodedTemplate{.bytes = out.Take(), .overflowed = *fit == PageFit::kOverflowed};
}

Outcome<FeatureSet> DecodeFeatureSet(std::span<const ByteView> streams, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  auto pages = DecodeTemplate(streams, error);
  if (!pages) return pages.Reason();
  return ExtractFeatureSet(std::move(*pages));
}

Outcome<FeatureSet> DecodeFeatureSet(ByteView stream, ErrorRecord& error) {
  return DecodeFeatureSet(std::span(&stream, 1), error);
}

std::optional<EncodedTemplate> EncodeFeatureSet(FeatureSet features, const TemplateEncoding& encoding,
                                                ErrorRecord& error) {
  const StageScope stage(kFile, error);
  PageList pages = BuildPageList(std::move(features));
  AddDefaultExtension(pages);
  return EncodeTemplate(std::move(pages), encoding, error);
}

}  // namespace kel
