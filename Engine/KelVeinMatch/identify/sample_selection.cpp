#include "identify/sample_selection.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>

#include "checks/check_trace.h"
#include "engine/match_engine.h"
#include "identify/enrolment_record.h"
#include "identify/template_shaping.h"
#include "module/failure.h"
#include "module/log_writers.h"

namespace kel {
namespace {

constexpr TraceLine kMismatchLine = 12015;
constexpr TraceLine kSelectionLine = 29764;

double MatchPair(ModuleRecord& module, ByteView probe, ByteView reference) {
  MatchEngine& engine = RequireEngine(module);
  Require(module, engine.PrepareMatchData(reference), kZelErrorProcessing);
  engine.SetMatchOption(true);
  const auto score = engine.VerifyTemplate(probe);
  engine.SetMatchOption(false);
  return RequireValue(module, score);
}

/// Fills the row and the column that the sample will have as the next block. False, and no further match,
/// when it disagrees with the first block.
bool CheckSampleConsistency(ModuleRecord& module, const BIRView& record, ByteView sample) {
  const size_t newest = record.blockCount;
  if (newest == 0) return true;
  RequireEngine(module).SetSecondThreshold(std::numeric_limits<double>::lowest());

  CrossMatchMatrix& scores = record.work->crossMatch;
  for (size_t i = 0; i < newest; ++i) {
    const double score = MatchPair(module, record.blocks[i], sample);
    if (i == 0 && score < module.enrolment.consistencyScore) {
      module.host.TraceToHost("L:%05d , %lf\n", kMismatchLine.Number(), score);
      return false;
    }
    scores[i][newest] = score;
  }
  for (size_t j = 0; j < newest; ++j) scores[newest][j] = MatchPair(module, sample, record.blocks[j]);
  scores[newest][newest] = 0;
  return true;
}

/// A block's rank is the number of others that it agrees with, plus its mean score against all of them.
void RankSamples(const EnrolmentState& enrolment, BIRWorkRecord& work, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    double sum = 0;
    int agreeing = 0;
    for (size_t j = 0; j < count; ++j) {
      if (j == i) continue;
      sum += work.crossMatch[i][j];
      if (work.crossMatch[i][j] >= enrolment.acceptanceScore) ++agreeing;
    }
    work.sampleScores[i].blockIndex = static_cast<uint32_t>(i);
    work.sampleScores[i].rankingScore = count > 1 ? sum / static_cast<double>(count - 1) + agreeing : 0;
  }
}

/// Best first; equals keep their order in the record.
bool CompareSampleScores(const EnrolSampleScore& a, const EnrolSampleScore& b) {
  if (a.rankingScore != b.rankingScore) return a.rankingScore > b.rankingScore;
  return a.blockIndex < b.blockIndex;
}

// A trial: answers whether the templates that these samples would give fit their size limits.
bool CreateTemplateFromSorted(ModuleRecord& module, const BIRView& record,
                              std::span<const EnrolSampleScore> chosen) {
  std::array<ByteView, kZelMaxBlocks> samples;
  std::ranges::transform(chosen, samples.begin(),
                         [&](const EnrolSampleScore& entry) { return record.blocks[entry.blockIndex]; });
  return TemplatesFit(module, std::span(samples).first(chosen.size()));
}

void KeepSamples(ModuleRecord& module, BIRView& record, std::span<const EnrolSampleScore> chosen) {
  ReorderEnrollRecord(module, record, chosen);
  record.work->selectedCount = static_cast<uint32_t>(chosen.size());

  EnrolmentLog& log = module.logs.match.enrolment;
  CheckTrace serials;
  for (size_t i = 0; i < chosen.size(); ++i) {
    if (module.enrolment.mode == kZelEnrolModeCompact && i < kZelLoggedTemplates) {
      log.rankingScores[i] = ClampToFloat(chosen[i].rankingScore);
    }
    log.keptSerials[i] = static_cast<uint8_t>(chosen[i].captureSerial);
    serials.Append(" %d", static_cast<int32_t>(chosen[i].captureSerial));
  }
  module.host.TraceToHost("L:%05d:%s\n", kSelectionLine.Number(), serials.Text());
}

/// The first block stays, because it is what ties the later samples to this palm. The enrolment goes on, so
/// fewer than `wanted` stay selected: with one template per enrolment, the first block may be the one that
/// did not fit.
void DropQualifiedSamples(ModuleRecord& module, BIRView& record, std::span<const EnrolSampleScore> ranking,
                          size_t qualified, size_t wanted) {
  std::array<EnrolSampleScore, kZelMaxBlocks> kept;
  size_t count = 0;
  for (size_t i = 0; i < ranking.size(); ++i) {
    if (i >= qualified || ranking[i].blockIndex == 0) kept[count++] = ranking[i];
  }
  ReorderEnrollRecord(module, record, std::span(kept).first(count));
  const size_t remaining = qualified - (ranking.size() - count);
  record.work->selectedCount = static_cast<uint32_t>(wanted > 0 ? std::min(remaining, wanted - 1) : 0);
}

void FinishRecord(ModuleRecord& module, BIRView& record) {
  const uint32_t wanted = module.enrolment.templatesPerEnrolment;
  record.work->selectedCount = wanted;
  TruncateEnrollRecord(module, record, wanted);
  EnrolmentLog& log = module.logs.match.enrolment;
  for (size_t i = 0; i < std::min<size_t>(wanted, kZelLoggedTemplates); ++i) {
    CopyTemplateRecordsToLog(RequireEngine(module), record.blocks[i], LogSlot(log.entries, i),
                             log.entryCounts[i]);
  }
}

}  // namespace

/// The sample is matched before it is appended, so that no failure leaves a block that nobody has compared.
void AdmitSample(ModuleRecord& module, BIRView& record, ByteView sample) {
  EnrolmentState& enrolment = module.enrolment;
  const size_t newest = record.blockCount;
  Require(module, newest < enrolment.MaxCaptures(), kZelErrorProcessing);
  Require(module, newest < kZelMaxBlocks, kZelErrorArgument);

  BIRWorkRecord& work = *record.work;
  work.sampleScores[newest].captureSerial = enrolment.captureSerial++;
  if (!CheckSampleConsistency(module, record, sample)) return;
  AppendBlocks(module, record, std::span(&sample, 1));
  RankSamples(enrolment, work, record.blockCount);
  SelectEnrollTemplates(module, record);
  if (work.selectedCount >= enrolment.templatesPerEnrolment) FinishRecord(module, record);
}

void SelectEnrollTemplates(ModuleRecord& module, BIRView& record) {
  const EnrolmentState& enrolment = module.enrolment;
  const size_t wanted = enrolment.templatesPerEnrolment;
  const double threshold = (static_cast<double>(wanted) - 1) + enrolment.selectionOffset;

  auto entries = record.work->sampleScores;
  const std::span ranking = std::span(entries).first(record.blockCount);
  const auto qualified = static_cast<size_t>(std::ranges::count_if(
      ranking, [&](const EnrolSampleScore& entry) { return entry.rankingScore >= threshold; }));
  if (qualified < wanted) {
    record.work->selectedCount = static_cast<uint32_t>(qualified);
    return;
  }

  std::ranges::sort(ranking, CompareSampleScores);
  if (CreateTemplateFromSorted(module, record, ranking.first(wanted))) {
    KeepSamples(module, record, ranking.first(wanted));
  } else {
    DropQualifiedSamples(module, record, ranking, qualified, wanted);
  }
}

}  // namespace kel
