// Pictures of the extracted lines for the host to look at.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "capture/veins/line_field.h"

namespace kel {

/// The set pixels of `lines` with the strength of the field there, scaled to 1..255.
Image MakeLineImage(ImageView lines, LineFieldView field);

/// Where the field lies in a copy that shows the whole corrected region, in reduced pixels.
struct FieldPlacement {
  Size region;
  Box crop;
};

/// Darkens a corrected copy by the line strength inside `mask`, the strongest line by 255. Without a
/// placement the field covers the whole copy. Code 2 for an empty copy.
Status DrawLineStrength(MutableImageView copy, LineFieldView field, ImageView mask,
                        const std::optional<FieldPlacement>& placement, ErrorRecord& error);

}  // namespace kel
