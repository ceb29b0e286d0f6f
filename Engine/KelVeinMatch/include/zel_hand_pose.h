/* The pose of a hand in front of the sensor, as the library estimates it or a host supplies it.
 *
 * The camera frame has x along the image's rows, y down its columns and z away from the sensor. */
#ifndef ZEL_HAND_POSE_H
#define ZEL_HAND_POSE_H

#include <stdint.h>

#include "zel_base.h"

enum { kZelFingerValleyCount = 3, kZelBeamCount = 4, kZelLandmarkCount = 17 };

/** An undistorted point in pixels of the 160 x 120 image, relative to the principal point. */
typedef struct ZelLandmark {
  double u;
  double v;
} ZelLandmark;

/** A rectangle in capture pixels; all four bounds belong to it. */
typedef struct ZelHandBox {
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
} ZelHandBox;

/** 440 bytes. */
typedef struct ZelHandPose {
  double position[3]; /**< Translation of the hand model along x, y and z, in millimetres. */
  double angles[3];   /**< Rotation about x, y and z, in degrees. */
  double scale;       /**< Size of the hand relative to the hand model. */
  double valleyWidths[kZelFingerValleyCount]; /**< Relative width of each valley between the fingers. */
  double valleyWidthSum;
  int32_t valleyFlags[kZelFingerValleyCount];
  int32_t narrowGaps; /**< 1 when at least two valleys have flag 1 and a width below 0.06. */
  int32_t side;       /**< Which hand: 0 or 1; -1 undecided. */
  int32_t handClass;  /**< -1 ordinary, 0 no main gap, 2 or 3 from the crease test. */
  int32_t measuredBeamCount;
  int32_t reserved;
  double beamDistances[kZelBeamCount]; /**< Depth of each beam's spot in millimetres; -1 without one. */
  ZelLandmark landmarks[kZelLandmarkCount];
  ZelHandBox handBox; /**< Only a host fills this. */
} ZelHandPose;

ZEL_ASSERT_SIZE(ZelLandmark, 16);
ZEL_ASSERT_SIZE(ZelHandBox, 16);
ZEL_ASSERT_SIZE(ZelHandPose, 440);
ZEL_ASSERT_OFFSET(ZelHandPose, angles, 24);
ZEL_ASSERT_OFFSET(ZelHandPose, scale, 48);
ZEL_ASSERT_OFFSET(ZelHandPose, valleyFlags, 88);
ZEL_ASSERT_OFFSET(ZelHandPose, measuredBeamCount, 112);
ZEL_ASSERT_OFFSET(ZelHandPose, beamDistances, 120);
ZEL_ASSERT_OFFSET(ZelHandPose, landmarks, 152);
ZEL_ASSERT_OFFSET(ZelHandPose, handBox, 424);

#endif
