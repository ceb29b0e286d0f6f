// Stand-in vein lines and templates with a known pose, made without going through an image.
#pragma once

#include <cstdint>
#include <vector>

#include "base/bytes.h"
#include "imaging/segment_list.h"
#include "template/feature_set.h"
#include "template/flag_word.h"
#include "template/template_codec.h"

namespace kel::test {

/// A place on a palm in pixels from its centre, or in an image from its top left corner.
struct PalmPosition {
  double x = 0;
  double y = 0;
};

/// Smooth random curves, spread over a square of about 110 pixels.
struct SyntheticPalm {
  std::vector<std::vector<PalmPosition>> curves;
};

/// How a palm appears in one capture. The default puts it upright in the middle of the image.
struct PalmView {
  Size size = {140, 140};
  double degrees = 0;  ///< Clockwise on the screen.
  double scale = 1;
  PalmPosition shift;
  double bend = 0;    ///< The amplitude, in pixels, of a wave that no projective transform can follow.
  double jitter = 0;  ///< The standard deviation, in pixels, of the noise on every fourth point of a line.
  int droppedLines = 0;
  int addedLines = 0;
  uint64_t seed = 1;  ///< Of the jitter and of the dropped and added lines.

  /// Where a place on the palm lands in the image, before jitter.
  PalmPosition Place(PalmPosition onPalm) const;
};

/// The default number of lines gives about 1,000 points.
SyntheticPalm MakePalm(uint64_t seed, int lineCount = 40);

/// A view such as a careful user gives: a small random pose, jitter, and a few lines dropped and added.
PalmView TypicalView(uint64_t seed);

/// The curves as dense chains, cut where they leave the image.
SegmentList DrawLines(const SyntheticPalm& palm, const PalmView& view = {});

/// A dense, closed outline of value 0 that runs two pixels inside the border of the image.
SegmentList DrawOutline(Size size);

/// The flag words that select two-stage and one-stage matching.
inline constexpr uint16_t kOneStageFlagWord = kFlagWordNewStyle | kFlagWordRevision;
inline constexpr uint16_t kTwoStageFlagWord = kOneStageFlagWord | kFlagWordHalfScale;

/// One capture: its lines and its outline.
FeatureSet DrawFeatures(const SyntheticPalm& palm, const PalmView& view = {},
                        uint16_t flagWord = kTwoStageFlagWord);

/// The features as a serialised template; throws when they cannot be encoded.
Bytes Serialise(FeatureSet features, const TemplateEncoding& encoding = {});

}  // namespace kel::test
