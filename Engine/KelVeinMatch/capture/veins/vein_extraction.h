// From the working image of a processed frame to the capture's template, at half the resolution.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/context/capture_context.h"
#include "capture/veins/extract_params.h"
#include "capture/veins/extract_result.h"
#include "template/stream_format.h"

namespace kel {

/// What differs from one extraction to the next.
struct ExtractOptions {
  TemplateFormat format;
  bool postureCorrected = false;  ///< Noted in the template.
  bool blobCheck = false;
  bool regionCheck = false;
  ImageView rawLit;  ///< For the detector, which does not run without it.
  ImageView rawAmbient;
};

enum class ExtractEnd {
  kEncoded,      ///< The template is in the result.
  kTooFewLines,  ///< Also too many, or more than a page holds.
  kRetry,        ///< A check has set the context's outside mask or weight image: process the frame again.
};

/// Extracts the vein lines and the outline from `context.working`. Only a retry changes the context.
std::optional<ExtractEnd> HVECExtractImage(const ExtractOptions& options, const ExtractParams& params,
                                           CaptureContext& context, ExtractResult& result,
                                           ErrorRecord& error);

/// Reduces a mask by `factor`: a block with any set pixel is set, and so is every hole.
std::optional<Image> ShrinkMask(ImageView mask, int factor, ErrorRecord& error);

}  // namespace kel
