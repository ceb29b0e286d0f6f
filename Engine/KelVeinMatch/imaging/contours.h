// From masks to closed outlines and back.
#pragma once

#include <optional>

#include "base/error_record.h"
#include "base/plane.h"
#include "imaging/segment_list.h"

namespace kel {

/// The outlines of the set regions as dense chains, outer ones clockwise on the screen, the first point not
/// repeated. An empty mask gives a list without segments. Code 2 for a side below 3; code 259 when an outline
/// passes coordinate 255.
std::optional<SegmentList> TraceContours(ImageView mask, ErrorRecord& error);

/// A mask of the list's size that is set on and inside its outlines. All segments count as one closed chain.
/// Code 2 for a side below 3.
std::optional<Image> FillContours(const SegmentList& outlines, ErrorRecord& error);

}  // namespace kel
