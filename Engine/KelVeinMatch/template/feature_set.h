#pragma once

#include "imaging/segment_list.h"
#include "template/page_list.h"

namespace kel {

/// The flat view of a template that extraction produces and matching consumes, each array in page order.
struct FeatureSet {
  EngineVector<SegmentList> veins;     ///< The dense lines of the vein pages.
  EngineVector<SegmentList> outlines;  ///< The dense chains of the line pages.
  EngineVector<MaskPage> masks;        ///< The mask pages that are not empty.
};

/// The features of decoded pages. Move the list in when it is no longer needed.
FeatureSet ExtractFeatureSet(PageList pages);

/// Pages in rotation: a vein page, a line page, a mask page, each while any is left.
PageList BuildPageList(FeatureSet features);

}  // namespace kel
