// The pages whose bodies are plain records, serialised through their field tables.
#pragma once

#include <array>
#include <cstdint>

#include "base/bytes.h"
#include "imaging/segment_list.h"
#include "template/stream_format.h"

namespace kel {

/// The outline of the region in which the vein page before it was extracted.
struct LinePage {
  static constexpr PageType kType = PageType::kLine;
  SegmentList linelist;  ///< Polylines: what is stored.
  SegmentList seglist;   ///< Dense chains: what is used. Its `dnum` is the template's flag word.
};

/// What a mask page holds. A stored template may hold any other value.
enum class MaskForm : uint16_t {
  kEmpty = 0,
  kContours = 1,  ///< Traced from an image into `seglist`.
  kPolygon = 2,   ///< A rectangle in `linelist`.
  kMarked = 3,    ///< Asked for, but not placed yet: the difference coder chooses a corner.
};

/// A region of the image whose vein lines are disregarded.
struct MaskPage {
  static constexpr PageType kType = PageType::kMask;
  MaskForm attr = MaskForm::kEmpty;
  SegmentList linelist;  ///< Polygons: what is stored.
  SegmentList seglist;   ///< Dense closed contours.
};

// The library makes none of the pages below, and carries those that it meets along unchanged.

struct BytePage {
  static constexpr PageType kType = PageType::kBytes;
  uint8_t attr = 0;
  Bytes vec;
};

struct SubimageRecord {
  ListSize size;
  ListOffset offset;
  Bytes image;
};

struct ImageRecord {
  ListSize size;
  uint32_t attr = 0;
  EngineVector<SubimageRecord> subimage;
};

struct ImageListPage {
  static constexpr PageType kType = PageType::kImageList;
  EngineVector<ImageRecord> image;
};

struct RectListPage {
  static constexpr PageType kType = PageType::kRectList;
  EngineVector<std::array<uint16_t, 4>> image;
};

struct StatisRecord {
  uint32_t count = 0;
  uint32_t val = 0;
};

struct StatisPage {
  static constexpr PageType kType = PageType::kStatis;
  EngineVector<StatisRecord> statis;
};

struct AffineRecord {
  std::array<uint16_t, 6> a{};
};

struct AffinePage {
  static constexpr PageType kType = PageType::kAffine;
  EngineVector<AffineRecord> affine;
};

struct MatchListRecord {
  uint32_t similar = 0;
  std::array<uint16_t, 6> a{};
};

struct MatchListPage {
  static constexpr PageType kType = PageType::kMatchList;
  EngineVector<MatchListRecord> match;
};

}  // namespace kel
