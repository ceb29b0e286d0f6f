// The coordinate sums from which the centroids of labelled regions follow.
#pragma once

#include <array>
#include <cstdint>

#include "base/plane.h"
#include "imaging/labelling.h"

namespace kel {

struct LabelSum {
  int64_t x = 0;
  int64_t y = 0;
  int64_t area = 0;
};

/// The sums of each label of a label image; those of the background, label 0, stay zero.
std::array<LabelSum, kLabelValues> SumLabelCoordinates(ImageView labels);

}  // namespace kel
