// What the detector knows about one family of sensors. docs/detector-models.md describes the stored form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "base/plane.h"
#include "geometry/detector/hand_parts.h"
#include "geometry/grid_images.h"

namespace kel {

/// A square of cells in row order: a kernel, or what it is correlated with.
inline constexpr int kPatchSide = 7;
using Patch = std::array<float, size_t{kPatchSide} * kPatchSide>;

/// The look of a place in the block means and in their gradient magnitude.
struct Appearance {
  Patch intensity{};
  Patch gradient{};
};

/// A model stores two kernel pairs for each shape, part and side, whether or not it uses the second.
inline constexpr int kStoredKernelPairs = 2;

/// The length of a stored kernel in floats, its two sizes included. It also opens the kernel bank.
inline constexpr uint32_t kKernelRecordLength = 51;

inline constexpr int kMaxSearchRadius = 4;

/// Decides how convincing a hand must be before its box is reported.
enum class DetectorModelType : int32_t { kLenient = 0, kStrict = 1 };

/// The two limits of a band along one edge of the hand box, as shares of the way from its centre to that
/// edge.
struct BandFractions {
  double inner = 0;
  double outer = 0;
};

struct DetectorGrid {
  Size size;
  Size window;  ///< Odd. Half of it stays free of candidates along the grid's border.
};

/// The landmarks of one shape and side, in cells of the search grid.
struct ShapeTemplate {
  std::array<PixelPosition, kMaxPartCount> points{};
  GridWindow bounds;
  PixelPosition centre;  ///< Of the bounds; where the thumb's base sticks out, it counts by half.
};

struct DetectorModel {
  DetectorModelType type = DetectorModelType::kLenient;
  int32_t partCount = 0;
  bool subtractsAmbient = false;

  std::array<int32_t, 3> cornerThresholds{};
  std::array<int32_t, 4> gradientThresholds{};
  int32_t borderDistanceThreshold = 0;

  std::array<Size, kMaxPartCount> searchRadii{};  ///< How far a part may lie from where its shape puts it.
  BandFractions bottomBand;
  BandFractions topBand;
  BandFractions leftBand;
  BandFractions rightBand;
  int32_t kernelPairCount = 0;

  /// How far the thumb's gap is searched outwards and inwards, as shares of its distance from the thumb's
  /// base.
  double thumbGapReachOut = 0;
  double thumbGapReachIn = 0;

  std::array<std::array<ShapeTemplate, kThumbSides.size()>, kShapeCount> templates{};
  DetectorGrid searchGrid;
  DetectorGrid fineGrid;
  EngineVector<Appearance> kernels;  ///< By shape, part, side and pair; empty in a model without them.

  const ShapeTemplate& Template(int shape, ThumbSide side) const {
    return templates[shape][static_cast<size_t>(side)];
  }

  /// The kernel pairs in use for a part. The model must have kernels.
  std::span<const Appearance> Kernels(int shape, int part, ThumbSide side) const {
    const size_t group = static_cast<size_t>(shape * partCount + part) * kThumbSides.size();
    return std::span(kernels).subspan((group + static_cast<size_t>(side)) * kStoredKernelPairs,
                                      kernelPairCount);
  }
};

/// Reads a stored model; nothing when it is cut short or longer than its layout, or holds a value that is not
/// allowed.
std::optional<DetectorModel> LoadDetectorModel(ByteView stored);

}  // namespace kel
