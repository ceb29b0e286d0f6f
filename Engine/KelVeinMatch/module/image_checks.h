// The image checks as the module runs them: with its parameters, and into its logs.
//
// A check that cannot run, for want of memory too, refuses with `kZelErrorProcessing`.
#pragma once

#include "base/bytes.h"
#include "module/module_record.h"

namespace kel {

/// Completes `images` with the capture's levels and the module's settings. The trace text is left in
/// `CheckState::ratioResults`.
CheckVerdict RunRatioCheck(ModuleRecord& module, const CaptBioDataPtrs& capture, RatioCheckInput images);

RingCheckResult RunRingCheck(ModuleRecord& module, ImageView palm);

MomentCheckResult RunMomentCheck(ModuleRecord& module, ImageView image);

/// Reads the first image alone on the sensor kinds that deliver no usable pair.
SpectrumCheckResult RunSpectrumCheck(ModuleRecord& module, const ImagePair& pair);

/// Judges a distance image against the hand distance of the last rated capture.
DiffRatioResult RunDiffRatioCheck(ModuleRecord& module, ImageView spots);

/// Checks the capture that the engine processed last, as far as the module's check level goes. The capture's
/// result word becomes the last nonzero verdict, or 0.
void CheckCapturedImage(ModuleRecord& module, const CaptBioDataPtrs& capture);

/// Counts the vein segments of the capture's template; too many flag both the capture and its record. False
/// when the record is flagged, by this check or an earlier one.
bool PassesSegmentCheck(ModuleRecord& module, ByteView stream, const CaptBioDataPtrs& capture,
                        const BIRView& record);

}  // namespace kel
