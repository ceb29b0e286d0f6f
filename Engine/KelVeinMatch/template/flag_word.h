// The template's flag word: the `dnum` of the line page that follows the first vein page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.h"
#include "base/error_record.h"
#include "template/page_list.h"
#include "template/page_walker.h"

namespace kel {

inline constexpr uint16_t kFlagWordNewStyle = 0x8000;          ///< Only then do bits 9 and 10 count.
inline constexpr uint16_t kFlagWordPostureCorrected = 0x4000;  ///< The posture-model correction was used.
inline constexpr uint16_t kFlagWordFormatFlag = 0x2000;        ///< Valid from `kFlagWordRevision` on.
inline constexpr uint16_t kFlagWordHasIndex = 0x0400;          ///< The template carries its 1:N index.
inline constexpr uint16_t kFlagWordHalfScale = 0x0200;         ///< Half-scale line map: two-stage matching.
inline constexpr uint16_t kFlagWordCompacted = 0x0100;         ///< The template has been packed.
inline constexpr uint16_t kFlagWordRevisionMask = 0x00FF;
inline constexpr uint16_t kFlagWordRevision = 0x18;  ///< The low byte that this library writes.

/// Whether a template with this flag word is one for the two-stage matcher.
constexpr bool IsTwoStageFlagWord(uint16_t word) {
  return (word & kFlagWordNewStyle) != 0 && (word & kFlagWordHalfScale) != 0;
}

/// The flag word of decoded pages; empty when the vein page or its line page is missing.
std::optional<uint16_t> GetLinePageDnum(const PageList& pages);

/// Code 4 when either page is missing.
Status SetLinePageDnum(uint16_t word, PageList& pages, ErrorRecord& error);

struct StreamFlagWord {
  StreamResult result = StreamResult::kDone;  ///< `kAbsent` without a line page.
  uint16_t word = 0;
};

/// Reads the word of the first line page in place; code 2 for a buffer shorter than five bytes.
std::optional<StreamFlagWord> GetTemplateBlockField(ByteView stream, ErrorRecord& error);

/// Writes the word into each template in place, and stops at the first that has none. Code 2 when the first
/// is missing or empty, 259 for one shorter than five bytes.
std::optional<StreamResult> SetTemplateBlockField(std::span<const MutableByteView> streams, uint16_t word,
                                                  ErrorRecord& error);

}  // namespace kel
