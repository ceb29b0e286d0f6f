// Reading the captures that the sensor side delivers.
#pragma once

#include <cstddef>
#include <source_location>

#include "base/plane.h"
#include "module/module_record.h"

namespace kel {

/// The fields of a capture record. Refuses with `kZelErrorArgument` when its data is missing or shorter than
/// its header and planes, and with the companion library's code when it is no capture.
CaptBioDataPtrs OpenCapture(const ModuleRecord& module, const BIR& record,
                            TraceLine line = std::source_location::current());

/// The same for the host's pointer to a handle. Null, or no record, is `kZelErrorArgument`.
CaptBioDataPtrs OpenCapture(const ModuleRecord& module, const BIRHandle* handle,
                            TraceLine line = std::source_location::current());

/// The bytes of a whole capture: its header and all its planes.
size_t CaptureByteCount(const ModuleRecord& module, const CaptBioDataPtrs& capture);

/// The size that a capture states for its planes.
inline Size SizeOf(const CaptBioDataPtrs& capture) { return {*capture.width, *capture.height}; }

/// Refuses with `kZelErrorArgument` unless the capture states the size of the engine's images, also when it
/// has no plane to show.
void RequireCaptureSize(const ModuleRecord& module, const CaptBioDataPtrs& capture,
                        TraceLine line = std::source_location::current());

/// Whether a plane has both a size and a pointer. `plane` is a `kZelPlane` constant.
bool HasPlane(const CaptBioDataPtrs& capture, size_t plane);

/// A plane read as an image of the given size. Refuses with `kZelErrorArgument` when it is absent or shorter.
MutableImageView RequirePlane(const ModuleRecord& module, const CaptBioDataPtrs& capture, size_t plane,
                              Size size, TraceLine line = std::source_location::current());

/// The same at the size that the capture states.
MutableImageView RequirePlane(const ModuleRecord& module, const CaptBioDataPtrs& capture, size_t plane,
                              TraceLine line = std::source_location::current());

/// A plane for the engine; empty when it is absent. Refuses with `kZelErrorArgument` when the capture is of
/// another size or the plane is short.
ImageView EnginePlane(const ModuleRecord& module, const CaptBioDataPtrs& capture, size_t plane,
                      TraceLine line = std::source_location::current());

/// The same for a plane that must be there.
ImageView RequireEnginePlane(const ModuleRecord& module, const CaptBioDataPtrs& capture, size_t plane,
                             TraceLine line = std::source_location::current());

}  // namespace kel
