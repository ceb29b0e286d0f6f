// Reading and changing a serialised template by way of decoding it. Every operation answers an empty buffer
// with code 2; those with an `Outcome` give nothing for data that is no template.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.h"
#include "base/outcome.h"
#include "template/mask_page.h"
#include "template/stream_format.h"

namespace kel {

/// The data of the first extension page; nothing without one.
Outcome<Bytes> GetTemplateExtension(ByteView stream, ErrorRecord& error);

/// The flag word; nothing without a vein page and its line page.
Outcome<uint16_t> GetTemplateDnum(ByteView stream, ErrorRecord& error);

/// The segment count of the last vein page; code 4 when there is none or the data is no template.
std::optional<int> GetRecordFeatureCount(ByteView stream, ErrorRecord& error);

/// Each of these changes the first template and re-encodes it as chain codes; the others are copied.
Outcome<EngineVector<Bytes>> SetTemplateExtension(std::span<const ByteView> streams, ByteView data,
                                                  TemplateFormat format, ErrorRecord& error);
Outcome<EngineVector<Bytes>> RemoveTemplateExtension(std::span<const ByteView> streams, TemplateFormat format,
                                                     ErrorRecord& error);
Outcome<EngineVector<Bytes>> SetTemplateDnum(std::span<const ByteView> streams, uint16_t word,
                                             TemplateFormat format, ErrorRecord& error);

/// The same with `SetMaskPage` as the change; gives nothing for a template without a vein page.
Outcome<EngineVector<Bytes>> SetTemplateMask(std::span<const ByteView> streams,
                                             const std::optional<MaskRectangle>& rectangle, ImageView mask,
                                             TemplateFormat format, ErrorRecord& error);

}  // namespace kel
