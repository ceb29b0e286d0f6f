// The sensor lights the middle of the image more than its edges. The shading is modelled as a separable gain
// surface, one gain per column times one per row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "base/error_record.h"
#include "base/plane.h"

namespace kel {

/// The gain that stands for 1.0.
inline constexpr int kUnitGain = 2550;
inline constexpr int kGainProfilePoints = 43;

using ProfileGains = std::array<uint16_t, kGainProfilePoints>;

/// Gains at evenly spaced points along one axis, centred on the image.
struct GainProfile {
  int count = kGainProfilePoints;  ///< Points in use.
  int spacing = 10;                ///< Pixels between points.
  ProfileGains gains{};
};

/// The switch value of a `ShadingProfile` under which images are copied unchanged. Any other compensates.
inline constexpr uint32_t kShadingBypassed = 1;

/// The shading of a sensor; by default the built-in one.
struct ShadingProfile {
  uint32_t bypassSwitch = 0;
  GainProfile columns{.gains = {2345, 2347, 2373, 2377, 2396, 2408, 2430, 2439, 2457, 2469, 2483,
                                2489, 2501, 2507, 2521, 2531, 2530, 2537, 2543, 2545, 2550, 2550,
                                2549, 2548, 2536, 2535, 2525, 2521, 2520, 2511, 2493, 2480, 2472,
                                2460, 2454, 2440, 2426, 2415, 2402, 2392, 2371, 2362, 2350}};
  GainProfile rows{.gains = {2550, 2550, 2550, 2550, 2550, 2550, 2550, 2550, 2550, 2550, 2550,
                             2550, 2550, 2550, 2550, 2550, 2550, 2550, 2550, 2550, 2550, 2550,
                             2550, 2545, 2550, 2550, 2547, 2538, 2531, 2526, 2522, 2508, 2495,
                             2488, 2465, 2451, 2436, 2420, 2403, 2387, 2367, 2349, 2353}};
};

/// A profile interpolated for one image size: a gain of 0 to `kUnitGain` for each column and each row.
struct ShadingGains {
  EngineVector<uint16_t> columns;
  EngineVector<uint16_t> rows;

  Size GetSize() const { return {static_cast<int>(columns.size()), static_cast<int>(rows.size())}; }
};

/// Code 2 unless both axes have 2 to 43 points at a positive spacing.
Status CheckShadingProfile(const ShadingProfile& profile, ErrorRecord& error);

/// Interpolates a profile for images of at least 2 × 2 (code 2).
std::optional<ShadingGains> BuildShadingGains(Size size, const ShadingProfile& profile, ErrorRecord& error);

/// Divides the shading out of an image, in place if wanted. Code 2 unless both images have the gains' size.
Status CompensateShading(ImageView in, MutableImageView out, const ShadingGains& gains, ErrorRecord& error);

/// The inverse: shades a flat image.
Status ImposeShading(ImageView in, MutableImageView out, const ShadingGains& gains, ErrorRecord& error);

}  // namespace kel
