#pragma once

#include "base/bytes.h"
#include "training.h"

namespace kel::tools {

inline constexpr int kModelCount = 2;

/// Built-in model `index` in its stored form: the fixed settings of its sensors with the learnt shapes.
Bytes MakeStandInModel(int index, const LearntShapes& shapes);

}  // namespace kel::tools
