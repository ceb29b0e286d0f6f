#include "identify/comparison_log.h"

#include <algorithm>

#include "engine/match_engine.h"
#include "module/log_writers.h"

namespace kel {

void LogComparisonStart(ModuleRecord& module) {
  module.logs.process.abortMark = 0;
  SetTag(module.logs.process, LogTag::kProcess);
  module.matching.resultWords = {};
}

void LogProbe(ModuleRecord& module, ByteView probe) {
  ComparisonLog& log = ComparisonLogOf(module);
  CopyTemplateRecordsToLog(*module.engine, probe, log.probeEntries, log.probeEntryCount);
}

void GetTemplatePairHeader(ModuleRecord& module, ByteView enrolled, ByteView probe) {
  MatchEngine& engine = *module.engine;
  ComparisonLog& log = ComparisonLogOf(module);
  const auto tagOf = [&](ByteView stream) {
    return stream.size() >= kFormatTagSize ? engine.ReadTemplateTag(stream).value_or(0) : uint16_t{0};
  };
  log.enrolledTag = tagOf(enrolled);
  log.probeTag = tagOf(probe);

  const auto enrolledKind = engine.GetTemplateBlobKind(enrolled);
  if (!enrolledKind) return;
  log.enrolledKind = enrolledKind->word;
  if (const auto probeKind = engine.GetTemplateBlobKind(probe)) log.probeKind = probeKind->word;
}

void LogTemplateSlots(ModuleRecord& module, const BIRView& enrolled) {
  ComparisonLog& log = ComparisonLogOf(module);
  log.enrolledEntryCount = 0;
  for (size_t i = 0; i < std::min<size_t>(enrolled.blockCount, kZelLoggedTemplates); ++i) {
    uint8_t count = 0;
    CopyTemplateRecordsToLog(*module.engine, enrolled.blocks[i], LogSlot(log.enrolledEntries, i), count);
    log.enrolledEntryCount += count;
  }
}

void LogEnrolledRecord(ModuleRecord& module, const BIRView& enrolled, ByteView probe) {
  const ByteView first = enrolled.blocks.front();
  GetTemplatePairHeader(module, first, probe);
  if (module.enrolment.mode == kZelEnrolModeCompact) {
    ComparisonLog& log = ComparisonLogOf(module);
    CopyTemplateRecordsToLog(*module.engine, first, log.enrolledEntries, log.enrolledEntryCount);
  } else {
    LogTemplateSlots(module, enrolled);
  }
}

void LogTemplateScore(ModuleRecord& module, size_t index, double score) {
  if (index < kZelLoggedTemplates) ComparisonLogOf(module).scores[index] = ClampToFloat(score);
}

bool IsCompactRecord(const ModuleRecord& module, const BIRView& enrolled) {
  return module.enrolment.mode == kZelEnrolModeCompact && enrolled.blockCount == 1;
}

void LogCompactScores(ModuleRecord& module) {
  const auto scores = module.engine->GetMatchScores();
  if (!scores) return;
  for (size_t i = 0; i < std::min<size_t>(module.enrolment.templatesPerEnrolment, scores->size()); ++i) {
    LogTemplateScore(module, i, (*scores)[i]);
  }
}

}  // namespace kel
