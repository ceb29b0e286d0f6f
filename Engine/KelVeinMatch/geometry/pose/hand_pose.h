#pragma once

#include <cstddef>

#include "zel_hand_pose.h"

namespace kel {

/// The pose of a capture's hand. Hosts read and write this record, so its layout is fixed.
using HandPoseResult = ZelHandPose;

/// The part of the frame that a host names as the hand, bounds included.
using HandBox = ZelHandBox;

static_assert(sizeof(HandPoseResult) == 440);
static_assert(offsetof(HandPoseResult, angles) == 24);
static_assert(offsetof(HandPoseResult, scale) == 48);
static_assert(offsetof(HandPoseResult, valleyWidths) == 56);
static_assert(offsetof(HandPoseResult, valleyWidthSum) == 80);
static_assert(offsetof(HandPoseResult, valleyFlags) == 88);
static_assert(offsetof(HandPoseResult, narrowGaps) == 100);
static_assert(offsetof(HandPoseResult, side) == 104);
static_assert(offsetof(HandPoseResult, handClass) == 108);
static_assert(offsetof(HandPoseResult, measuredBeamCount) == 112);
static_assert(offsetof(HandPoseResult, beamDistances) == 120);
static_assert(offsetof(HandPoseResult, landmarks) == 152);
static_assert(offsetof(HandPoseResult, handBox) == 424);

}  // namespace kel
