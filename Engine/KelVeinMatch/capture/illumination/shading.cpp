/*
 * Expands a profile of a few points per axis into one gain per column and per row, then divides an
 * image by their products or multiplies it by them. The profile is checked before interpolation,
 * which divides by the spacing and needs two points. The gains depend only on size and profile, so
 * one set serves many images. Both directions share one pixel loop; the bypass switch is not
 * consulted here.
 */
#include "capture/illumination/shading.h"

#include <algorithm>

#include "base/numeric.h"
#include "imaging/grey_levels.h"

namespace kel {
namespace {

constexpr SourceFile kFile{92};
constexpr uint16_t kLineBadSize = 113;
constexpr uint16_t kLineCompensate = 186;
constexpr uint16_t kLineImpose = 229;
constexpr uint16_t kLineBadProfile = 266;
constexpr uint16_t kLineNoMemory = 285;

constexpr int kMinSide = 2;
// At 6,502,500, even 255 times this plus 255 still fits a 32-bit int.
constexpr int kUnitGainProduct = kUnitGain * kUnitGain;

bool IsUsable(const GainProfile& profile) {
  return profile.count >= 2 && profile.count <= kGainProfilePoints && profile.spacing >= 1;
}

/// Linear between the profile's points, constant beyond its ends.
EngineVector<uint16_t> InterpolateGainProfile(int length, const GainProfile& profile) {
  const int lastPoint = profile.count - 1;
  // Negative when the profile is longer than the axis: 43 points at spacing 10 span 420, so a
  // length of 240 gives -90 and pixel 0 takes point 9.
  const int64_t start = (length - int64_t{lastPoint} * profile.spacing) / 2;
  EngineVector<uint16_t> gains(length);
  for (int i = 0; i < length; ++i) {
    const double x = std::clamp<double>(static_cast<double>(i - start) / profile.spacing, 0, lastPoint);
    // Stopping one short keeps k + 1 a valid point; at the far end the last point then gets the
    // full weight.
    const int k = std::min(Truncate(x), lastPoint - 1);
    const int gain = Round(profile.gains[k + 1] * (x - k) + profile.gains[k] * (k + 1 - x));
    gains[i] = static_cast<uint16_t>(std::min(gain, kUnitGain));
  }
  return gains;
}

bool SizesAgree(ImageView in, ImageView out, const ShadingGains& gains) {
  return !in.Empty() && in.GetSize() == gains.GetSize() && out.GetSize() == gains.GetSize();
}

/// out = apply(in, column gain × row gain) for every pixel.
template <typename Apply>
void ApplyGains(ImageView in, MutableImageView out, const ShadingGains& gains, Apply apply) {
  const std::span<const uint16_t> columns = gains.columns;
  for (int y = 0; y < in.Height(); ++y) {
    const auto source = in.Row(y);
    const auto target = out.Row(y);
    const int rowGain = gains.rows[y];
    for (size_t x = 0; x < source.size(); ++x) {
      // Each result depends only on the pixel at the same place, which is what allows working in
      // place.
      target[x] = static_cast<uint8_t>(apply(source[x], columns[x] * rowGain));
    }
  }
}

}  // namespace

Status CheckShadingProfile(const ShadingProfile& profile, ErrorRecord& error) {
  if (IsUsable(profile.columns) && IsUsable(profile.rows)) return kOk;
  return FailAt(kFile, kLineBadProfile, ErrorCode::kInvalidArgument, error);
}

std::optional<ShadingGains> BuildShadingGains(Size size, const ShadingProfile& profile, ErrorRecord& error) {
  const StageScope stage(kFile, kLineNoMemory, error);
  if (size.width < kMinSide || size.height < kMinSide) {
    return FailAt(kFile, kLineBadSize, ErrorCode::kInvalidArgument, error);
  }
  if (!CheckShadingProfile(profile, error)) return kFailed;
  return ShadingGains{InterpolateGainProfile(size.width, profile.columns),
                      InterpolateGainProfile(size.height, profile.rows)};
}

Status CompensateShading(ImageView in, MutableImageView out, const ShadingGains& gains, ErrorRecord& error) {
  if (!SizesAgree(in, out, gains)) return FailAt(kFile, kLineCompensate, ErrorCode::kInvalidArgument, error);
  // With gain 0, the added 255 over a divisor of 1 turns even black pixels white. Otherwise, grey
  // 100 under gains 2345 and 2550 becomes 108.
  ApplyGains(in, out, gains, [](int grey, int gain) {
    // Doubles divide several at a time, and for 32-bit operands truncate to exactly the integer quotient.
    // Plain comparisons in place of std::max and std::min let the compiler take several pixels at a time.
    const int dividend = grey * kUnitGainProduct + (gain == 0 ? kMaxGrey : 0);
    const int divisor = gain > 1 ? gain : 1;
    const auto quotient = static_cast<int>(static_cast<double>(dividend) / static_cast<double>(divisor));
    return quotient < kMaxGrey ? quotient : kMaxGrey;
  });
  return kOk;
}

Status ImposeShading(ImageView in, MutableImageView out, const ShadingGains& gains, ErrorRecord& error) {
  if (!SizesAgree(in, out, gains)) return FailAt(kFile, kLineImpose, ErrorCode::kInvalidArgument, error);
  // Truncation both ways can lose a level: that 108 comes back as 99.
  ApplyGains(in, out, gains, [](int grey, int gain) { return grey * gain / kUnitGainProduct; });
  return kOk;
}

}  // namespace kel
