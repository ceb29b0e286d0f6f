/*
 * Converts templates between their plain and two compact forms, reduces them, and derives index
 * descriptors from them. The engine methods, apart from `ReportNothingFound`, hand the work to a
 * helper inside `reporter_.Run`, naming the operation and passing on the error record that `Run`
 * supplies. Form A is recognised from the template itself, through `ReadFlagByte`, while form B
 * relies on the host's `PackOptions` and goes through `ConvertBehindHeader` in both directions.
 */
#include <algorithm>
#include <utility>

#include "compaction/chain_pruning.h"
#include "compaction/compact_form_a.h"
#include "compaction/compact_form_b.h"
#include "engine/match_engine.h"
#include "template/template_editing.h"

namespace kel {
namespace {

/// A template whose flag word is below this is older than the flag byte.
constexpr uint16_t kFirstWordWithFlagByte = 4;

std::optional<Bytes> CopyWithin(ByteView stream, size_t capacity, ErrorRecord& error) {
  if (stream.size() > capacity) return Fail(kFacadeFile, ErrorCode::kInvalidArgument, error);
  return Bytes(stream.begin(), stream.end());
}

/// Copies the host's header and passes the rest through `convert`; `capacity` holds for both together.
template <typename Convert>
std::optional<Bytes> ConvertBehindHeader(ByteView stream, const PackOptions& options, size_t capacity,
                                         Convert convert, ErrorRecord& error) {
  if (stream.empty() || options.headerLength < 0 || options.mode != PackOptions::kOnlyMode) {
    return Fail(kFacadeFile, ErrorCode::kInvalidArgument, error);
  }
  // Without the pack bit the whole stream is copied, header included, so the header length is not
  // compared with the stream here.
  if ((options.options & PackOptions::kPackBit) == 0) return CopyWithin(stream, capacity, error);

  const auto headerLength = static_cast<size_t>(options.headerLength);
  // Keeps both `subspan` and the unsigned subtraction below in range: a header longer than
  // `capacity` would wrap the difference round to a huge limit. When `PackTemplateCompact` gets
  // 100 bytes, 16 of them header, `convert` receives 84 bytes and room for 200 - 16 = 184.
  if (headerLength > std::min(stream.size(), capacity)) {
    return Fail(kFacadeFile, ErrorCode::kInvalidArgument, error);
  }
  auto result = convert(stream.subspan(headerLength), capacity - headerLength, error);
  if (result) result->insert(result->begin(), stream.begin(), stream.begin() + options.headerLength);
  return result;
}

/// The flag byte; nothing for a template that has none.
Outcome<uint8_t> ReadFlagByte(ByteView stream, ErrorRecord& error) {
  PageWalker walker(stream);
  const auto first = walker.Next();
  // Another page type in front means that there is no flag byte, which is not an error. A missing
  // first page is one, and falls through to the check below.
  if (first && first->type != PageType::kVariant) return kNothing;
  const auto second = walker.Next();
  if (!first || !second || first->offset + first->bytes.size() <= kFlagByteOffset) {
    return Fail(kFacadeFile, ErrorCode::kNotPossible, error);
  }

  // A packed line page starts with the flag word, a plain one with its form.
  const uint8_t flagByte = stream[kFlagByteOffset];
  ByteReader linePage(second->Body());
  auto flagWord = linePage.ReadU16();
  // In a plain page the first read gave the form, so a second read is needed to reach the flag
  // word. A word of 3 then yields nothing, a word of 4 the flag byte.
  if ((flagByte & kFlagBytePacked) == 0) flagWord = linePage.ReadU16();
  if (!flagWord) return Fail(kFacadeFile, ErrorCode::kNotPossible, error);
  if (*flagWord < kFirstWordWithFlagByte) return kNothing;
  return flagByte;
}

}  // namespace

Outcome<EngineVector<Bytes>> MatchEngine::SetTemplateMaskRegion(std::span<const ByteView> streams,
                                                                const std::optional<MaskRectangle>& rectangle,
                                                                ImageView mask) {
  return reporter_.Run(Operation::kSetTemplateMaskRegion, [&](ErrorRecord& error) {
    return SetTemplateMask(streams, rectangle, mask, Format(), error);
  });
}

Outcome<EngineVector<Bytes>> MatchEngine::ReduceTemplateSet(std::span<const ByteView> streams, int budget,
                                                            ReductionSearch search) {
  return reporter_.Run(Operation::kReduceTemplateSet, [&](ErrorRecord& error) {
    return ReduceRecordsToSize(streams, budget, search, Format(), error);
  });
}

Outcome<Bytes> MatchEngine::ReduceChainTemplate(ByteView stream, int pruneLimit) {
  return reporter_.Run(Operation::kReduceChainTemplate, [&](ErrorRecord& error) {
    return PruneChainRecord(stream, pruneLimit, Format(), error);
  });
}

void MatchEngine::ReportNothingFound(Operation operation) {
  static_cast<void>(Refuse(operation, ErrorCode::kNotPossible));
}

Outcome<CompactedTemplate> MatchEngine::CompactTemplate(std::span<const ByteView> streams,
                                                        const CompactOptions& options) {
  return reporter_.Run(Operation::kCompactTemplate, [&](ErrorRecord& error) -> Outcome<CompactedTemplate> {
    // Only the first two streams go into the match parameters, and setting them has to succeed
    // before the reduction starts. A single stream skips this step.
    if (streams.size() >= 2 && !SetPairMatchParams(streams[0], streams[1], error)) return kFailed;
    return ReduceTemplateSize(streams, options, Format(), error);
  });
}

std::optional<Bytes> MatchEngine::UnpackTemplateCompactA(ByteView stream, size_t capacity) {
  if (stream.empty()) return Refuse(Operation::kUnpackTemplateCompactA);
  return reporter_.Run(Operation::kUnpackTemplateCompactA, [&](ErrorRecord& error) -> std::optional<Bytes> {
    const auto flagByte = ReadFlagByte(stream, error);
    if (flagByte.Failed()) return kFailed;
    if (flagByte && (*flagByte & kFlagBytePacked) != 0) {
      // A capacity of 5000 is cut to 2048 here, whereas the plain copy below is bounded by the
      // host's capacity alone.
      return UnpackPageStreamA(stream, std::min(capacity, kMaxUnpackedSizeA), error);
    }
    auto plain = CopyWithin(stream, capacity, error);
    // The result is plain, so its flag byte is zeroed. A template that has no such byte must keep
    // what stands at that offset.
    if (plain && flagByte) (*plain)[kFlagByteOffset] = 0;
    return plain;
  });
}

std::optional<Bytes> MatchEngine::PackTemplateCompact(ByteView stream, const PackOptions& options) {
  return reporter_.Run(Operation::kPackTemplateCompact, [&](ErrorRecord& error) {
    return ConvertBehindHeader(stream, options, 2 * stream.size(), PackPageStreamB, error);
  });
}

std::optional<Bytes> MatchEngine::UnpackTemplateCompactB(ByteView stream, const PackOptions& options) {
  return reporter_.Run(Operation::kUnpackTemplateCompactB, [&](ErrorRecord& error) {
    return ConvertBehindHeader(stream, options, kMaxUnpackedSizeB, UnpackPageStreamB, error);
  });
}

Outcome<IndexDescriptor> MatchEngine::GetIndexDescriptors(ByteView stream) {
  return reporter_.Run(Operation::kGetIndexDescriptors,
                       [&](ErrorRecord& error) { return CreateIndexDescriptors(stream, error); });
}

Outcome<MatchedDescriptors> MatchEngine::GetTemplateIndexDescriptors() {
  // Needs both a reference template and a match made earlier, because the descriptors are built
  // from that match's result and block rectangle. This refusal and a failure of the creation
  // itself carry different operations.
  if (reference_.stream.empty() || !lastMatch_) {
    return Refuse(Operation::kGetTemplateIndexDescriptors, ErrorCode::kNotPossible);
  }
  return reporter_.Run(Operation::kCreateTemplateIndexDescriptors, [&](ErrorRecord& error) {
    return CreateIndexDescriptors(reference_.stream, lastMatch_->result, lastMatch_->blockRect, error);
  });
}

}  // namespace kel
