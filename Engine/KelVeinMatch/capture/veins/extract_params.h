#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace kel {

/// How the line-strength field is made.
enum class LineMapMode : int32_t {
  kDirectionField = 0,  ///< The Hessian's eigenvectors at full size, then reduced.
  kHalfScale = 1,       ///< The top-hat filtered line map at half size.
};

struct LineMapChoice {
  LineMapMode mode = LineMapMode::kHalfScale;
  int setting = 1;  ///< The `DerivativeVariant` of the half-scale map; an unknown value means the narrow one.
};

/// How many vein segments a template may have, both ends included.
struct SegmentCountLimits {
  uint16_t minimum = 6;
  uint16_t maximum = 65535;
};

/// Which traced segments count as veins.
struct SegmentSelectionParams {
  int minimumSegmentCount = 4;
  int minimumPoints = 2;             ///< Of any segment; at least 2.
  int minimumPointsWeakEnds = 3;     ///< Of a segment whose end-point classes sum to 3 or less.
  int minimumPointsLooseEnds = 4;    ///< Of a segment whose end-point classes sum to 2 or less.
  double alignedStepFraction = 0.5;  ///< The share of a segment's steps that must follow the field.
};

/// `ExtractParams::correctedCopyKind` when no copy is wanted.
inline constexpr int kNoCorrectedCopy = -1;

/// `ExtractParams::lineImageOption` when the line image is not handed out; otherwise a set of the bits below.
inline constexpr int kNoLineImage = -1;
inline constexpr int kLineImageBeforeThinning = 1;
inline constexpr int kLineImageGreyLevels = 2;

/// How the vein lines are stored. Any other value gives a plain segment list.
enum class PageKindSelector : int32_t {
  kOldChainCode = 0,
  kChainCode = 1,
  kVector = 2,
  kChainCodeExactOutline = 3,  ///< Like `kChainCode`, and the outline is not simplified.
};

/// The settings of vein extraction.
struct ExtractParams {
  double extractionScale = 4.0;  ///< Of the line filters, in working-image pixels; above 0.
  SegmentSelectionParams selection;
  bool qualitySwitch = false;                ///< Whether the quality value is measured.
  int correctedCopyKind = kNoCorrectedCopy;  ///< Or 0 to 3, an output kind of `MakeCorrectedImage`.
  int lineImageOption = kNoLineImage;
  PageKindSelector pageKindSelector = PageKindSelector::kChainCode;
  double veinPolylineTolerance = 2.0;
  double linePagePolylineTolerance = 6.0;

  bool blobCheckSwitch = false;
  bool regionCheckSwitch = false;
  ByteView detectorModel;  ///< A built-in model; needed by either check.

  SegmentCountLimits directionFieldLimits;
  SegmentCountLimits halfScaleLimits;
  LineMapChoice enrolmentLineMap;
  LineMapChoice verificationLineMap;
  bool verification = true;  ///< Which of the two line-map choices is in force.

  const LineMapChoice& LineMapInForce() const {
    return verification ? verificationLineMap : enrolmentLineMap;
  }
};

}  // namespace kel
