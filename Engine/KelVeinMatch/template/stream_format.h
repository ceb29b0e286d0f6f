// The framing of a serialised template: a format tag, then pages behind 16-bit headers.
// docs/template-format.md describes every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace kel {

/// The first two bytes of a template, read as a little-endian word.
enum class FormatTag : uint16_t {
  kH2 = 0x3248,
  kHB = 0x4248,
  kHC = 0x4348,
  kHD = 0x4448,
  kHF = 0x4648,
  kHL = 0x4C48,
  kHM = 0x4D48,
  kHV = 0x5648,
  kCF = 0x4643,  ///< The old layout: no page header, an old chain code follows at once.
};

/// Whether a word is one of the nine tags.
constexpr bool IsFormatTag(uint16_t word) {
  using enum FormatTag;
  for (const FormatTag tag : {kH2, kHB, kHC, kHD, kHF, kHL, kHM, kHV, kCF}) {
    if (FormatTag{word} == tag) return true;
  }
  return false;
}

/// The formats of the beam sensors, the only ones that have an index.
constexpr bool IsIndexedFormat(FormatTag tag) {
  return tag == FormatTag::kHM || tag == FormatTag::kHL || tag == FormatTag::kH2;
}

/// What selects the tag of a written template.
struct TemplateFormat {
  uint32_t version = 0;  ///< The engine's matching mode: the sensor kind, unsigned as the host gives it.
  bool flag = false;     ///< The engine's format flag.
};

constexpr FormatTag ChooseFormatTag(TemplateFormat format) {
  constexpr uint32_t kFirstVersionWithFlag = 3;
  constexpr uint32_t kFirstVersionOfH2 = 7;
  if (format.version >= kFirstVersionOfH2) return FormatTag::kH2;
  if (format.version >= kFirstVersionWithFlag) return format.flag ? FormatTag::kHM : FormatTag::kHL;
  return FormatTag::kHB;
}

/// The top four bits of a page header.
enum class PageType : uint8_t {
  kNone = 0,
  kBytes = 1,
  kLine = 2,
  kSegmentList = 3,
  kTag = 4,  ///< No page: the word is the tag of a further template.
  kChainCode = 5,
  kOldChainCode = 6,
  kVector = 7,
  kVariant = 8,
  kMask = 9,
  kImageList = 10,
  kRectList = 11,
  kStatis = 12,
  kAffine = 13,
  kMatchList = 14,
  kExtension = 15,
};

/// How a vein page stores its lines. The kind is also the page's type.
enum class VeinKind : uint8_t {
  kSegmentList = 3,
  kChainCode = 5,
  kOldChainCode = 6,
  kVector = 7,
  kVariant = 8
};

constexpr bool IsVeinPageType(PageType type) {
  return type == PageType::kSegmentList || (type >= PageType::kChainCode && type <= PageType::kVariant);
}

inline constexpr size_t kFormatTagSize = 2;
inline constexpr size_t kPageHeaderSize = 2;

/// The longest page, header included, that a header can state. A longer one states 0.
inline constexpr size_t kMaxPageLength = 0xFFF;

/// The word that opens a page.
struct PageHeader {
  static constexpr int kTypeShift = 12;

  PageType type = PageType::kNone;
  size_t length = 0;  ///< Of header and body, in bytes; 0 when only the body's reader can find the end.

  static constexpr PageHeader FromWord(uint16_t word) {
    return {static_cast<PageType>(word >> kTypeShift), word & kMaxPageLength};
  }
  constexpr uint16_t Word() const {
    return static_cast<uint16_t>(static_cast<size_t>(type) << kTypeShift |
                                 (length > kMaxPageLength ? 0 : length));
  }
};

}  // namespace kel
