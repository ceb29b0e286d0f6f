// Draws chains and index data into memory, for inspection.
#pragma once

#include <array>
#include <span>

#include "base/bytes.h"
#include "base/error_record.h"
#include "index/canvas.h"
#include "index/index_page.h"
#include "index/index_result.h"

namespace kel {

/// The values of an index in block order; empty for a block that its version lacks.
using IndexData = std::array<EngineVector<int>, kIndexBlocks.size()>;

struct IndexPlot {
  std::array<char, 16> name{};  ///< A suffix for a file name, with its terminator.
  Canvas canvas;
};

using IndexPlots = EngineVector<IndexPlot>;

/// Splits the index of a template or an index record into its blocks.
IndexResult<IndexData> ParseIndexData(ByteView stream);

/// The vein points of a template inside a black frame.
IndexResult<Canvas> PlotIndexChains(ByteView stream, Colour colour, ErrorRecord& error);

/// The chains of registered template `number` in red and, with the first of them, those of the input in blue.
IndexResult<IndexPlots> PlotIndexSingle(ByteView registered, int number, ByteView input, ErrorRecord& error);

enum class PlotMode { kBoth = 0, kRegistered = 1, kInput = 2, kBothAgain = 3 };

/// A plot for each chosen set, with one framed chart for each block.
IndexPlots PlotIndexPair(const IndexData& registered, const IndexData& input, PlotMode mode);

/// The mean of one or more registered sets beside the input, in one plot; `kUnusable` when their counts
/// differ.
IndexResult<IndexPlot> PlotIndexMean(std::span<const IndexData> registered, const IndexData& input);

}  // namespace kel
