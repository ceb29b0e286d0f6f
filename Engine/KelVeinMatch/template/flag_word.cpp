/*
 * Reads and writes one 16-bit word of a template in two forms. For decoded pages it goes to the
 * `dnum` of the first line page behind the first vein page. For a serialised template it walks the
 * pages and touches two bytes in place, without decoding. That walk takes the first line page
 * wherever it stands, whether or not a vein page precedes it.
 */
#include "template/flag_word.h"

#include "base/byte_stream.h"

namespace kel {
namespace {

constexpr SourceFile kPageListFile{34};
constexpr SourceFile kStreamFile{53};

/// Where a line page holds the word, and the length of one with a segment, both from its header.
constexpr size_t kFlagWordOffset = 4;
constexpr size_t kMinLinePageLength = 17;

auto* FindFirstOutline(auto& pages) {
  const auto vein = FindPageIndex<VeinPage>(pages);
  return vein ? FindPage<LinePage>(pages, *vein) : nullptr;
}

struct FlagWordField {
  StreamResult result = StreamResult::kDone;
  ByteView bytes;
};

// The view returned points into `stream`, so it can be written through. Pages behind the first
// line page are not looked at. The caller must rule out an empty stream, as `front()` is read at
// once.
FlagWordField FindFlagWord(ByteView stream) {
  constexpr FlagWordField kMalformed{.result = StreamResult::kMalformed};
  if (stream.front() != 'H') return kMalformed;
  PageWalker walker(stream);
  while (const auto page = walker.Next()) {
    if (page->type == PageType::kNone || page->Body().empty()) return kMalformed;
    if (page->type != PageType::kLine) continue;
    if (page->bytes.size() < kMinLinePageLength) return kMalformed;
    return {.bytes = page->bytes.subspan(kFlagWordOffset, sizeof(uint16_t))};
  }
  // The walk ended without a line page: with no bytes left over the word is absent, otherwise the
  // stream is malformed.
  return walker.Rest().empty() ? FlagWordField{.result = StreamResult::kAbsent} : kMalformed;
}

}  // namespace

std::optional<uint16_t> GetLinePageDnum(const PageList& pages) {
  const LinePage* page = FindFirstOutline(pages);
  if (page == nullptr) return std::nullopt;
  return page->seglist.dnum;
}

Status SetLinePageDnum(uint16_t word, PageList& pages, ErrorRecord& error) {
  LinePage* page = FindFirstOutline(pages);
  if (page == nullptr) return Fail(kPageListFile, ErrorCode::kStepFailed, error);
  page->seglist.dnum = word;
  return kOk;
}

std::optional<StreamFlagWord> GetTemplateBlockField(ByteView stream, ErrorRecord& error) {
  if (stream.size() < kMinWalkableSize) return Fail(kStreamFile, ErrorCode::kInvalidArgument, error);
  const FlagWordField field = FindFlagWord(stream);
  // An absent or malformed field has an empty view, which reads as 0, so the result tells it from
  // a stored 0.
  return StreamFlagWord{field.result, ByteReader(field.bytes).ReadU16().value_or(0)};
}

std::optional<StreamResult> SetTemplateBlockField(std::span<const MutableByteView> streams, uint16_t word,
                                                  ErrorRecord& error) {
  if (streams.empty() || streams.front().empty()) {
    return Fail(kStreamFile, ErrorCode::kInvalidArgument, error);
  }
  // There is no rollback: when a later stream stops the loop, the earlier ones keep the new word.
  for (const MutableByteView stream : streams) {
    if (stream.size() < kMinWalkableSize) return Fail(kStreamFile, ErrorCode::kNotPossible, error);
    const FlagWordField field = FindFlagWord(stream);
    if (field.result != StreamResult::kDone) return field.result;
    const MutableByteView bytes = Writable(stream, field.bytes);
    // Low byte first: 0x8018 is stored as 0x18, 0x80.
    bytes[0] = static_cast<uint8_t>(word);
    bytes[1] = static_cast<uint8_t>(word >> 8);
  }
  return StreamResult::kDone;
}

}  // namespace kel
