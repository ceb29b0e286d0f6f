// The entry points through which the rest of the library reads and writes templates.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "base/bytes.h"
#include "base/outcome.h"
#include "template/feature_set.h"
#include "template/page_coding.h"
#include "template/page_list.h"
#include "template/page_stream.h"

namespace kel {

/// How a template is to be written.
struct TemplateEncoding {
  VeinKind kind = VeinKind::kChainCode;
  TemplateFormat format;
  PageEncodeOptions options;
  DifferenceCoder* coder = nullptr;  ///< Needed for variants of more than one capture.
  size_t leadingBytes = 0;           ///< Zeros in front of the tag.
};

struct EncodedTemplate {
  Bytes bytes;
  bool overflowed = false;  ///< A page has 4096 bytes or more, so the in-place walkers cannot pass it.
};

/// Decodes templates into one list, in which every variant refers to the very first vein page. Gives
/// nothing when one of them is no template or has an unreadable page; code 2 without any, 4 for an empty one.
Outcome<PageList> DecodeTemplate(std::span<const ByteView> streams, ErrorRecord& error);
Outcome<PageList> DecodeTemplate(ByteView stream, ErrorRecord& error);

/// Encoding uses the list up: move it in, or pass a copy to keep it.
std::optional<EncodedTemplate> EncodeTemplate(PageList pages, const TemplateEncoding& encoding,
                                              ErrorRecord& error);

/// `DecodeTemplate`, then `ExtractFeatureSet`.
Outcome<FeatureSet> DecodeFeatureSet(std::span<const ByteView> streams, ErrorRecord& error);
Outcome<FeatureSet> DecodeFeatureSet(ByteView stream, ErrorRecord& error);

/// A template of the features' pages and the default capture information.
std::optional<EncodedTemplate> EncodeFeatureSet(FeatureSet features, const TemplateEncoding& encoding,
                                                ErrorRecord& error);

}  // namespace kel
