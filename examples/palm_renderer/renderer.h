#pragma once

/// A stand-in for a palm-vein sensor: draws synthetic hands and tells the truth about them.
///
///     const palm::Palm hand(identity);
///     const palm::Shot shot = palm::RandomShot(seed);
///     const palm::Image image = palm::Render(hand, shot);
///     const auto truth = palm::VeinCentreLines(hand, shot);
///
/// It shares no code with the library, so that the two cannot be wrong in the same way. Its hands are flat
/// drawings: results on them say nothing about the error rates on real ones.

#include <array>
#include <optional>
#include <vector>

#include "palm_renderer/beams.h"
#include "palm_renderer/image.h"
#include "palm_renderer/palm.h"
#include "palm_renderer/shot.h"

namespace palm {

/// The grey of the background before room light and noise.
inline constexpr float kBlackLevel = 3;

/// The lit image: a hand of grey 100 to 160 on a background below 9, plus any room light.
Image Render(const Palm& palm, const Shot& shot = {});

/// The image taken with the sensor's light off: room light alone.
Image RenderAmbient(const Palm& palm, const Shot& shot = {});

/// The distance image: the spots of those beams that hit the hand, on a dark ground. With a `reduction`
/// above 1 it is that many times smaller than the camera's image.
Image RenderDistanceImage(const Palm& palm, const Shot& shot, const Beams& beams = MakeBeams(),
                          int reduction = 1);

/// 255 on the hand and 0 around it.
Image RenderSilhouette(const Palm& palm, const Shot& shot = {});

/// The pixel on which a palm point is seen.
Point Project(Point onPalm, const Shot& shot);

/// The veins' centre lines in pixels, their points at most a pixel apart. They may run off the image.
std::vector<std::vector<Point>> VeinCentreLines(const Palm& palm, const Shot& shot = {});

/// The hand's landmarks in pixels.
Landmarks ProjectLandmarks(const Palm& palm, const Shot& shot = {});

/// The depth (z, in millimetres) at which each beam meets the hand; none for a beam that misses it.
std::array<std::optional<double>, 4> BeamDistances(const Palm& palm, const Pose& pose,
                                                   const Beams& beams = MakeBeams());

}  // namespace palm
