// Rates a capture for enrolment by how much, and how plausible, vein pattern it shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

/// What the module supplies before each capture.
struct QuantityReference {
  int32_t repeatCount = 0;
  std::array<uint32_t, 3> values{};
  std::array<double, 3> tolerances{};  ///< Their magnitudes are subtracted from the values.
};

/// The set of tests, named for the template format that gets it. "HL" and "H2" without the format flag are
/// compared with the reference values; "HM" and "H2" with the flag have their hand shape checked.
enum class QuantityMode : uint32_t { kOtherFormat = 0, kHL = 1, kHM = 2, kH2 = 3, kH2Flagged = 4 };

inline constexpr uint32_t kQuantitySegmentCount = 1;    ///< Too few or too many lines.
inline constexpr uint32_t kQuantityAspect = 2;          ///< The line image is far from square.
inline constexpr uint32_t kQuantityRepeats = 4;         ///< The capture was repeated too often.
inline constexpr uint32_t kQuantityShortSegments = 8;   ///< Too many short lines.
inline constexpr uint32_t kQuantityUncoveredMask = 16;  ///< The hand mask reaches beyond the image data.
inline constexpr uint32_t kQuantitySideBorder = 32;     ///< The hand touches the left or right border.
inline constexpr uint32_t kQuantityBlob = 64;           ///< The blob check found something.
inline constexpr uint32_t kQuantityReference = 128;     ///< A reference value is too close to its tolerance.

/// What the hand-shape tests look at. They need both images, at 160 × 120.
struct QuantityCapture {
  ImageView reducedImage;
  ImageView handMask;
  double blobRatio = 0;
};

struct QuantityRating {
  uint32_t flags = 0;  ///< One bit per failed test.
  uint32_t flagCount = 0;
};

/// Code 2 for an empty template or unsuitable images, 4 for a template without vein lines.
std::optional<QuantityRating> CheckFeatureQuantity(const QuantityReference& reference, QuantityMode mode,
                                                   ByteView stream, const QuantityCapture& capture,
                                                   ErrorRecord& error);

}  // namespace kel
