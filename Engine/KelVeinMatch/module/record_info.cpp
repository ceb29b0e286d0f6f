#include "module/record_info.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>

#include "engine/match_engine.h"
#include "module/failure.h"
#include "module/process_run.h"
#include "module/records.h"

namespace kel {
namespace {

constexpr auto kBitmapBufferSize = static_cast<uint32_t>(kCaptureSize.Area());
constexpr uint32_t kLongestRenderedSide = 1999;
constexpr uint32_t kBitsPerPixel = 8;

/// The places of failure in rendering, as error details name them.
constexpr uint16_t kRenderFunction = 62;
enum RenderPoint : uint16_t {
  kBufferPoint = 1,
  kUnfinishedCapturePoint = 2,
  kFirstCapturePoint = 3,
  kLaterCapturePoint = 4,
  kProbePoint = 5,
};

ZelRecordStatus Widen(BIRStatus status) { return {status.type, status.guidance, status.action}; }

/// `read` runs only when its item is wanted and fits.
template <typename Read>
uint32_t HandOutItem(void* buffer, uint32_t* size, Read read) {
  constexpr uint32_t kItemSize = sizeof(read());
  if (buffer != nullptr) {
    if (size != nullptr && *size != kItemSize) return kZelErrorArgument;
    const auto item = read();
    std::memcpy(buffer, &item, kItemSize);
  }
  if (size != nullptr) *size = kItemSize;
  return kZelOk;
}

/// The last sample counts only once the selection has succeeded. The record of the enrolment run keeps the
/// most that the host has been told of it while the run goes on, also once it has dropped the samples that
/// did not fit together; any other record counts what it holds.
uint32_t CountUsableSamples(ModuleRecord& module, const BIRView& view) {
  EnrolmentState& enrolment = module.enrolment;
  const uint32_t wanted = enrolment.templatesPerEnrolment;
  auto count = static_cast<uint32_t>(view.blockCount);
  if (count >= wanted) count = view.work->selectedCount < wanted ? wanted - 1 : wanted;
  // Another record gets its own count, never the run's, which only grows: that would let a stored record of
  // one template read as enrolled.
  if (!IsRunEnrolmentRecord(module, *view.work)) return count;
  enrolment.usableSampleCount = std::max(enrolment.usableSampleCount, count);
  return enrolment.usableSampleCount;
}

bool AllocateBitmapBuffer(ModuleRecord& module) {
  try {
    module.capture.bitmapBuffer.resize(kBitmapBufferSize);
    return true;
  } catch (const std::bad_alloc&) {
    ReportMemoryRefused(module.host.companionHandle, {kRenderFunction, kBufferPoint}, kBitmapBufferSize);
    return false;
  }
}

bool Renderable(const RecordImage& image) {
  const auto fits = [](uint32_t side) { return side >= 1 && side <= kLongestRenderedSide; };
  return image.pixels != nullptr && fits(image.width) && fits(image.height) &&
         image.width * image.height <= kBitmapBufferSize;
}

bool Compensate(ModuleRecord& module, const RecordImage& image, RenderPoint point) {
  if (LLCCompensation2(module.capture.bitmapBuffer.data(), image.pixels, image.width, image.height) != 0) {
    return true;
  }
  LLCError_SetErrorInfoExt(module.host.companionHandle, kLlcLevelError, kLlcErrorMemory,
                           kLlcCategoryRendering, 0, kRenderFunction, point, kBitmapBufferSize, 0, 0, 0, 0, 0,
                           0, 0, 0);
  return false;
}

/// Empty for a status that is not rendered.
std::optional<RenderPoint> PointOf(ModuleRecord& module, BIRStatus status) {
  if (status.type == kZelStatusRejected && status.guidance == kZelGuidanceCaptureAgain) {
    return kUnfinishedCapturePoint;
  }
  if (!status.Accepted()) return std::nullopt;
  if (status.guidance == kZelGuidanceTemplateMade) {
    return RequireEngine(module).GetBestCapture().index == 0 ? kFirstCapturePoint : kLaterCapturePoint;
  }
  if (status.guidance == kZelGuidanceNone && !module.Enrolling()) return kProbePoint;
  return std::nullopt;
}

}  // namespace

uint32_t GetRecordItem(ModuleRecord& module, uint32_t item, BIR& record, void* buffer, uint32_t* size) {
  switch (item) {
    case kZelInfoStatus: {
      const BIRStatus status = OpenBIRView(module, record).work->status;
      return HandOutItem(buffer, size, [&] { return Widen(status); });
    }
    case kZelInfoUsableSamples:
      return HandOutItem(buffer, size,
                         [&] { return CountUsableSamples(module, OpenBIRView(module, record)); });
    case kZelInfoImage: {
      const RecordImage image = OpenBIRView(module, record).work->image;
      return HandOutItem(buffer, size, [&] {
        return ZelRecordImage{image.width, image.height, image.pixels};
      });
    }
    default:
      return kZelErrorArgument;
  }
}

uint32_t RenderRecord(ModuleRecord& module, BIR& record, MutableByteView bitmap, ZelRecordStatus& status,
                      uint32_t& bitmapMade) {
  const BIRWorkRecord& work = *OpenBIRView(module, record).work;
  status = Widen(work.status);
  if (!AllocateBitmapBuffer(module)) return kZelErrorArgument;

  const RecordImage& image = work.image;
  const auto point = PointOf(module, work.status);
  if (!point || !Renderable(image)) return kZelOk;
  if (!Compensate(module, image, *point)) return kZelErrorArgument;
  if (!work.status.Accepted()) return kZelOk;

  if (LLCMakeBmp(bitmap.data(), static_cast<uint32_t>(bitmap.size()), module.capture.bitmapBuffer.data(),
                 image.width, image.height, kBitsPerPixel) == 0) {
    return kZelErrorArgument;
  }
  bitmapMade = 1;
  return kZelOk;
}

}  // namespace kel
