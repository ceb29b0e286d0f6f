/*
 * Draws indexes and the vein chains behind them as named canvases. `ParseIndexData` unpacks an
 * index of any version into plain integers, one list for each block, and the chart functions work
 * on those lists alone. The chain plots go back to the template itself and need no index.
 * Registered data and input keep a colour each, so that they can be told apart in a shared chart.
 */
#include "index/index_plots.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <utility>

#include "index/coded_index.h"
#include "index/template_veins.h"
#include "template/outline_image.h"

namespace kel {
namespace {

constexpr size_t kFrameColour = 0;
constexpr size_t kRegisteredColour = 1;
constexpr size_t kInputColour = 3;

constexpr int kChartHeight = 64;

// Holds a reference, so the data must live until the charts are drawn.
struct Series {
  const IndexData& data;
  size_t colour;
};

IndexPlot NamePlot(const char* stem, int number, Canvas canvas) {
  IndexPlot plot{{}, std::move(canvas)};
  // Stem "_R0" and number 1 give "_R01"; a name too long for the array is cut.
  std::snprintf(plot.name.data(), plot.name.size(), "%s%d", stem, number);
  return plot;
}

/// The charts stand one above the other, each scaled to its largest value; the series alternate along them.
Canvas DrawCharts(std::initializer_list<Series> allSeries) {
  size_t longest = 0;
  // One scale for each block is shared by all series, so their heights can be compared.
  std::array<int, kIndexBlocks.size()> fullScales{};
  for (const Series& series : allSeries) {
    for (size_t b = 0; b < fullScales.size(); ++b) {
      longest = std::max(longest, series.data[b].size());
      for (const int value : series.data[b]) fullScales[b] = std::max(fullScales[b], value);
    }
  }
  const auto spacing = static_cast<int>(allSeries.size());
  // Each value takes one column for each series, and the frame takes two more. With 216 values at
  // most and two series, that is 434.
  const int width = static_cast<int>(longest) * spacing + 2;
  Canvas canvas(Size{width, kChartHeight * static_cast<int>(fullScales.size())}, kPaperColour);
  for (size_t b = 0; b < fullScales.size(); ++b) {
    const Box frame{0, static_cast<int>(b) * kChartHeight, width, kChartHeight};
    DrawRectangle(canvas, frame, PlotColour(kFrameColour));
    Box inside{1, frame.y + 1, frame.width - 2, frame.height - 2};
    for (const Series& series : allSeries) {
      // An empty block or one of zeros has the largest value 0; the scale is then 1.
      DrawFeatureTable(canvas, inside, spacing, series.data[b], std::max(fullScales[b], 1),
                       PlotColour(series.colour));
      // The next series starts one column further right, in the gaps that `spacing` leaves between
      // the columns of the first.
      ++inside.x;
    }
  }
  return canvas;
}

}  // namespace

IndexResult<IndexData> ParseIndexData(ByteView stream) {
  const auto payload = GetIndexPayload(stream);
  if (!payload) return payload.GetStatus();
  IndexData data;
  // One buffer serves all blocks, because the values are copied out before the next block is
  // decoded.
  Bytes decoded;
  // Version 1 fills only the first two lists; the others stay empty.
  for (size_t b = 0; b < BlocksOfVersion(payload->version).size(); ++b) {
    const auto values = DecodeIndexBlock(kIndexBlocks[b], *payload, decoded);
    if (!values) return values.GetStatus();
    for (size_t i = 0; i < values->Count(); ++i) data[b].push_back((*values)[i]);
  }
  return data;
}

IndexResult<Canvas> PlotIndexChains(ByteView stream, Colour colour, ErrorRecord& error) {
  const auto chains = ParseTemplateChains(stream, error);
  if (!chains) return chains.GetStatus();
  // The size comes from the template, so it is checked before a canvas of that size is made.
  if (chains->size.Area() == 0 || !IsPlausibleImageSize(chains->size)) return IndexStatus::kInvalidArgument;
  Canvas canvas(chains->size, kPaperColour);
  for (const Segment& segment : chains->segments) {
    for (const Point point : segment.point) DrawPixel(canvas, point.x, point.y, colour);
  }
  // The frame comes last and so covers chain points on the border.
  DrawRectangle(canvas, {0, 0, canvas.Width(), canvas.Height()}, PlotColour(kFrameColour));
  return canvas;
}

IndexResult<IndexPlots> PlotIndexSingle(ByteView registered, int number, ByteView input, ErrorRecord& error) {
  auto canvas = PlotIndexChains(registered, PlotColour(kRegisteredColour), error);
  if (!canvas) return canvas.GetStatus();
  IndexPlots plots;
  plots.push_back(NamePlot("_R0", number, std::move(*canvas)));
  // The input is drawn only with number 0, so a caller that counts through the registered
  // templates gets it once.
  if (number == 0) {
    canvas = PlotIndexChains(input, PlotColour(kInputColour), error);
    if (!canvas) return canvas.GetStatus();
    plots.push_back({{"_I00"}, std::move(*canvas)});
  }
  return plots;
}

IndexPlots PlotIndexPair(const IndexData& registered, const IndexData& input, PlotMode mode) {
  IndexPlots plots;
  // Each test leaves out one side, so any mode other than these two draws both.
  if (mode != PlotMode::kInput) {
    plots.push_back(NamePlot("_R0", 0, DrawCharts({{registered, kRegisteredColour}})));
  }
  if (mode != PlotMode::kRegistered) plots.push_back(NamePlot("_I0", 0, DrawCharts({{input, kInputColour}})));
  return plots;
}

IndexResult<IndexPlot> PlotIndexMean(std::span<const IndexData> registered, const IndexData& input) {
  if (registered.empty()) return IndexStatus::kInvalidArgument;
  // The copy of the first index serves as the running sum, and the others are added to it before
  // the division.
  IndexData mean = registered.front();
  for (size_t b = 0; b < mean.size(); ++b) {
    for (const IndexData& other : registered.subspan(1)) {
      // `transform` takes its length from the mean alone, so a shorter list would be read past its
      // end.
      if (other[b].size() != mean[b].size()) return IndexStatus::kUnusable;
      std::ranges::transform(mean[b], other[b], mean[b].begin(), std::plus());
    }
    // Whole-number division drops the remainder: 3 and 4 give 7 / 2 = 3.
    for (int& value : mean[b]) value /= static_cast<int>(registered.size());
  }
  return IndexPlot{{"_R00_R01_I00"}, DrawCharts({{mean, kRegisteredColour}, {input, kInputColour}})};
}

}  // namespace kel
