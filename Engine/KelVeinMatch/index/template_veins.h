// The two views of a template's vein lines from which its index is computed.
#pragma once

#include "base/bytes.h"
#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/segment_list.h"
#include "index/index_result.h"
#include "template/feature_set.h"

namespace kel {

/// The segments of all vein pages, without their lists' offsets.
struct VeinChains {
  EngineVector<Segment> segments;
  Size size;  ///< The largest width and the largest height of the lists.
};

/// Decodes a template; `kInvalidArgument` when that fails or it has neither vein nor line pages.
IndexResult<FeatureSet> DecodeIndexSource(ByteView stream, ErrorRecord& error);

/// The mask of the vein points, as large as the vein and outline lists reach; `kInvalidArgument` when that is
/// nothing, or implausibly much.
IndexResult<Image> DrawVeinImage(const FeatureSet& features);

VeinChains CollectChainPoints(const FeatureSet& features);

/// `DecodeIndexSource`, then `DrawVeinImage`.
IndexResult<Image> ParseTemplateImage(ByteView stream, ErrorRecord& error);

/// `DecodeIndexSource`, then `CollectChainPoints`.
IndexResult<VeinChains> ParseTemplateChains(ByteView stream, ErrorRecord& error);

}  // namespace kel
