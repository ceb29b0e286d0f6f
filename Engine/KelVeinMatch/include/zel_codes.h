// Return codes, process modes, and the status with which a capture is rated.
#pragma once

#include "zel_base.h"

/// What the exported functions return. Any other value is a code of the companion library's record functions
/// or an answer of the abort callback, passed on unchanged.
enum ZEL_U32 {
  kZelOk = 0,
  kZelErrorMemory = 2,
  kZelErrorProcessing = 10,  ///< A step failed, or an identifier, value or block size was refused.
  /// A null pointer, a malformed record, an unknown command, a small buffer, a call during another.
  kZelErrorArgument = 70,
  kZelErrorCardParameters = 4166,
  kZelErrorTimeLimit = 4355,
  kZelErrorNoModule = 6145,           ///< The module is null, or its creation failed.
  kZelErrorTemplateKind = 0x203000A,  ///< Probe and template are of kinds that cannot be compared.
  kZelErrorInternal = 0x3040001,      ///< The worker pool refused or lost the job.
};

/// The kinds of process run; see `ZelMatch_BeginProcess`.
enum ZEL_U32 {
  kZelProcessEnrol = 1,
  kZelProcessVerify = 2,
  kZelProcessIdentify = 3,
};

/// First word of a record's status.
enum ZEL_U32 {
  kZelStatusNotRated = 0,
  kZelStatusAccepted = 1,
  kZelStatusRejected = 2,  ///< Also "not finished": the guidance says what to do next.
};

/// Second word of a record's status: what to tell the user. Directions are those of the sensor's image.
enum ZEL_U32 {
  kZelGuidanceNone = 0,
  kZelGuidanceTemplateMade = 1,   ///< An enrolment capture completed a template.
  kZelGuidanceOffLeft = 0x10,     ///< The hand runs off the first column.
  kZelGuidanceOffRight = 0x20,    ///< The hand runs off the last column.
  kZelGuidanceOffTop = 0x30,      ///< The hand runs off the first row.
  kZelGuidanceOffBottom = 0x40,   ///< The hand runs off the last row.
  kZelGuidanceMoveCloser = 0x50,  ///< The hand is missing, too small or too far away.
  kZelGuidanceMoveAway = 0x60,    ///< The hand is too close.
  kZelGuidanceHoldStill = 0x70,   ///< Another frame is needed: the first one, a moving hand, or no image.
  kZelGuidanceTooFewVeins = 0x80,
  /// Capture again. Enrolment has kept the capture and needs more; the distance check found the hand in
  /// range; in `ZelMatch_Process`, an image check has flagged the capture.
  kZelGuidanceCaptureAgain = 0x90,
  kZelGuidanceNoSpots = 0x91,    ///< The distance image shows no usable beam spots.
  kZelGuidanceBadPalm = 0xA0,    ///< No usable palm, a refused posture, or an enrolment capture thrown out.
  kZelGuidanceTooDark = 0xB0,    ///< The illumination level was raised.
  kZelGuidanceTooBright = 0xC0,  ///< The illumination level was lowered.
  kZelGuidanceUnevenLight = 0xD0,
};

/// Third word of a record's status.
enum ZEL_U32 {
  kZelActionNone = 0,
  kZelActionRetry = 0x100,     ///< Go on capturing.
  kZelActionWithdraw = 0x200,  ///< The record takes no capture until it is re-armed.
};
