/*
 * Copies what the module and the engine know about captures and templates into the fixed-width
 * fields of the logs. AppendHistoryEntry must come first for a capture, since it opens the entry
 * that AddCaptureStats later completes through CurrentEntry. Template pages take another path: the
 * engine summarises the stream, and each vein or outline item fills one log entry. Where the
 * engine is missing or has no answer, the functions leave the fields as they were.
 */
#include "module/log_writers.h"

#include <algorithm>
#include <variant>

#include "base/numeric.h"
#include "engine/match_engine.h"

namespace kel {
namespace {

constexpr double kBlobRatioScale = 10000;

void LogCropBox(HistoryEntry& entry, const FrameCrop& crop) {
  const std::array box{crop.box.x, crop.box.y, crop.box.width, crop.box.height};
  std::ranges::transform(box, entry.cropBox, Clip<uint16_t, int>);
  entry.outputWidth = Clip<uint16_t>(crop.output.width);
  entry.outputHeight = Clip<uint16_t>(crop.output.height);
}

void LogBlobCheck(HistoryEntry& entry, const BlobCheckResult& blobs) {
  entry.blobCheck = blobs.enabled;
  entry.blobState = static_cast<uint8_t>(blobs.state);
  // Stored as a whole number of ten-thousandths: a ratio of 0.25 becomes 2500.
  entry.blobRatio = Truncate<int16_t>(blobs.ratio * kBlobRatioScale);
}

void Describe(VeinLogEntry& entry, PageType type, const VeinItem& veins) {
  entry.pageType = static_cast<uint8_t>(type);
  entry.segmentCount = Clip<uint16_t>(veins.segmentCount);
  entry.pointCount = veins.pointCount;
  std::ranges::transform(veins.counts, entry.cellPoints, Clip<uint16_t, uint32_t>);
  entry.pointDeviation = ClampToFloat(veins.lengthDeviation);
}

void Describe(OutlineLogEntry& entry, const OutlineItem& outline) {
  entry.pageType = static_cast<uint8_t>(PageType::kLine);
  entry.vertexCount = Clip<uint8_t>(outline.vertices.count);
  std::ranges::transform(std::array{outline.x0, outline.y0, outline.x1, outline.y1}, entry.box,
                         Clip<uint16_t, int32_t>);
  entry.area = outline.area;
  // Copies every vertex slot of the log, whatever the outline's own count is; vertexCount carries
  // that count.
  for (size_t i = 0; i < kZelOutlineVertices; ++i) {
    entry.vertices[i][0] = outline.vertices.points[i].x;
    entry.vertices[i][1] = outline.vertices.points[i].y;
  }
}

}  // namespace

void AppendHistoryEntry(ModuleRecord& module, const CaptBioDataPtrs& capture) {
  // Kept at full width in the module, because AddCaptureStats reads it back for ratedValueA after
  // this capture's pointers are out of reach.
  module.capture.lastCaptureValue = *capture.valueA;
  HistoryEntry& entry = module.logs.OpenHistoryEntry();
  // The length is taken from the log entry, so the capture must supply at least that many values.
  std::ranges::transform(std::span(capture.captureValues, std::size(entry.captureValues)),
                         entry.captureValues, Clip<uint8_t, uint16_t>);
  entry.distance = Clip<uint8_t>(module.distance.lastInWindow);
  entry.distanceMin = Clip<uint8_t>(module.distance.lastWindow.min);
  entry.distanceMax = Clip<uint8_t>(module.distance.lastWindow.max);
  entry.valueB = Clip<uint8_t>(*capture.valueB);
  entry.valueA = Clip<uint8_t>(*capture.valueA);
}

void AddCaptureStats(ModuleRecord& module, int32_t verdict) {
  // Without an engine the verdict is not recorded either.
  if (!module.engine) return;
  HistoryEntry& entry = module.logs.CurrentEntry();
  if (const auto crop = module.engine->GetCropBox()) LogCropBox(entry, *crop);
  entry.ratedValueA = Clip<uint8_t>(module.capture.lastCaptureValue);
  entry.verdict = Clip<int8_t>(verdict);
  // With the detector checks off, the blob fields keep the zeros that the entry was opened with.
  if (module.capture.detectorChecks != 0) LogBlobCheck(entry, module.engine->GetBlobCheckResult());
}

void CopyTemplateRecordsToLog(MatchEngine& engine, ByteView stream, std::span<TemplateLogEntry> entries,
                              uint8_t& count) {
  if (stream.empty()) return;
  const auto summary = engine.GetTemplateItemSummary(stream);
  if (!summary) return;
  // Reset only once the summary is there, so an empty or unreadable template leaves the previous
  // count and entries in place.
  count = 0;
  for (const ItemRecord& record : summary->items) {
    // Tested before each item, so a template with more pages than the slot holds is cut off there.
    // Items of other kinds use up no entry.
    if (count >= entries.size()) break;
    if (const auto* veins = std::get_if<VeinItem>(&record.item)) {
      Describe(entries[count++].veins, record.type, *veins);
    } else if (const auto* outline = std::get_if<OutlineItem>(&record.item)) {
      Describe(entries[count++].outline, *outline);
    }
  }
}

void LogShapedTemplate(ModuleRecord& module, size_t index, ByteView stream) {
  // The index must be checked before LogSlot, which would otherwise form a span beyond the region.
  if (index >= kZelLoggedTemplates || !module.engine) return;
  PackagingLog& log = module.logs.match.packaging;
  CopyTemplateRecordsToLog(*module.engine, stream, LogSlot(log.entries, index), log.entryCounts[index]);
}

}  // namespace kel
