/*
 * Opens the host's capture records and hands out their planes as image views, refusing the call
 * when sizes do not fit. OpenCapture comes first: it proves that the data covers the header and
 * the stated planes, and the other functions rely on the pointers it returns. The views point into
 * the record's own memory, so writing through a mutable one changes the host's capture.
 */
#include "module/capture_record.h"

#include <numeric>

#include "module/failure.h"
#include "module/records.h"

namespace kel {

/// The data begins with the same pointers, but only the companion library can tell whether they are a
/// capture's.
CaptBioDataPtrs OpenCapture(const ModuleRecord& module, const BIR& record, TraceLine line) {
  // The record's length counts its own header too, hence the sum.
  const auto requireData = [&](size_t size) {
    Require(module, record.data != nullptr && record.length >= kZelBirHeaderSize + size, kZelErrorArgument,
            line);
  };
  // Checked in two steps: the fixed part must be there before the library reads the pointers from
  // it, and only then are the plane sizes known for the second check.
  requireData(sizeof(CaptBioDataPtrs) + module.layout.capturedHeaderSize);
  CaptBioDataPtrs capture{};
  RequireOk(module, Zel_GetCaptBioDataPtrs(record.data, &capture, 0), line);
  requireData(CaptureByteCount(module, capture));
  return capture;
}

CaptBioDataPtrs OpenCapture(const ModuleRecord& module, const BIRHandle* handle, TraceLine line) {
  const BIR& record =
      GetBIRFromHandle(module, RequireArgument(module, handle, line), kZelErrorArgument, line);
  return OpenCapture(module, record, line);
}

// The start value is a size_t, and std::accumulate sums in the type of its start value.
size_t CaptureByteCount(const ModuleRecord& module, const CaptBioDataPtrs& capture) {
  return std::accumulate(capture.planeSizes, capture.planeSizes + kZelPlaneCount,
                         size_t{module.layout.capturedHeaderSize});
}

void RequireCaptureSize(const ModuleRecord& module, const CaptBioDataPtrs& capture, TraceLine line) {
  Require(module, SizeOf(capture) == kCaptureSize, kZelErrorArgument, line);
}

bool HasPlane(const CaptBioDataPtrs& capture, size_t plane) {
  return capture.planeSizes[plane] != 0 && capture.planes[plane] != nullptr;
}

MutableImageView RequirePlane(const ModuleRecord& module, const CaptBioDataPtrs& capture, size_t plane,
                              Size size, TraceLine line) {
  // Counts one byte per pixel. A longer plane is accepted and the view covers only its beginning.
  Require(module, HasPlane(capture, plane) && capture.planeSizes[plane] >= size.Area(), kZelErrorArgument,
          line);
  return {capture.planes[plane], size};
}

MutableImageView RequirePlane(const ModuleRecord& module, const CaptBioDataPtrs& capture, size_t plane,
                              TraceLine line) {
  return RequirePlane(module, capture, plane, SizeOf(capture), line);
}

ImageView EnginePlane(const ModuleRecord& module, const CaptBioDataPtrs& capture, size_t plane,
                      TraceLine line) {
  // An absent plane returns before the size check, so a capture of another size is refused here
  // only when it has the plane.
  return HasPlane(capture, plane) ? RequireEnginePlane(module, capture, plane, line) : ImageView();
}

ImageView RequireEnginePlane(const ModuleRecord& module, const CaptBioDataPtrs& capture, size_t plane,
                             TraceLine line) {
  RequireCaptureSize(module, capture, line);
  return RequirePlane(module, capture, plane, line);
}

}  // namespace kel
