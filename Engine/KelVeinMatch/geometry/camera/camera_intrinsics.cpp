/*
 * Holds one constant calibration block and hands out a reference that stays valid for the whole
 * program.
 */
#include "geometry/camera/camera_intrinsics.h"

namespace kel {
namespace {

// At the point (0.4828, 0.5) the offset cancels both coordinates, so only the constant terms plus
// 0.5 remain: about (0.444, 0.507).
constexpr CameraIntrinsics kBuiltInIntrinsics{
    .header = {1.0, 30.0},
    .frameWidth = 640.0,
    .frameHeight = 480.0,
    .regionWidth = 684.0,
    .regionHeight = 480.0,
    .offset = {-0.4827586206896552, -0.5},
    .sourceX = {-0.05618222610712909, 1.0912644894827768, 0.01746411610848751, 0.16413334645217964,
                -0.03796020220343784, 0.02023773130970606, -0.7628691388594283, -0.01932807430328094,
                -0.29020634855137317, -0.00390998994120665},
    .sourceY = {0.00746837421790865, -0.02939970312065502, 1.0032591189683198, -0.00571682926656791,
                0.06602254441965599, -0.04105909659534318, 0.02259228043596476, -0.5473508195091644,
                -0.01357433944241616, -0.27064152645083744},
};

}  // namespace

const CameraIntrinsics& GetDefaultCameraIntrinsics() { return kBuiltInIntrinsics; }

}  // namespace kel
