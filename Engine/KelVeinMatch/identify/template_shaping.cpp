#include "identify/template_shaping.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "engine/match_engine.h"
#include "identify/packed_templates.h"
#include "module/failure.h"
#include "module/log_writers.h"

namespace kel {
namespace {

constexpr size_t kLargestSample = 4095;
constexpr size_t kPlainRecordLimit = 4020;  // For the blocks with their ids and sizes.
constexpr size_t kCompactLogEntries = 4;
constexpr uint32_t kFewestCompactTemplates = 2;

enum class Shape { kPlain, kPacked, kCompact, kReduced };

Shape ShapeOf(const EnrolmentState& enrolment) {
  switch (enrolment.mode) {
    case kZelEnrolModePlain:
      return (enrolment.compactPacking & 1) != 0 ? Shape::kPacked : Shape::kPlain;
    case kZelEnrolModeCompact:
      return Shape::kCompact;
    case kZelEnrolModeReduced:
      return Shape::kReduced;
    default:
      return Shape::kPlain;
  }
}

bool PlainTemplatesFit(std::span<const ByteView> samples) {
  size_t total = 0;
  for (const ByteView sample : samples) total += kBlockOverhead + sample.size();
  return total <= kPlainRecordLimit;
}

/// A search that found nothing is an answer; one that failed is not.
template <typename T>
bool Found(const ModuleRecord& module, const Outcome<T>& outcome,
           TraceLine line = std::source_location::current()) {
  Require(module, !outcome.Failed(), kZelErrorProcessing, line);
  return static_cast<bool>(outcome);
}

Outcome<CompactedTemplate> Compact(ModuleRecord& module, std::span<const ByteView> samples,
                                   ReductionSearch search) {
  MatchEngine& engine = RequireEngine(module);
  const auto marked = RequireValue(module, engine.SetTemplateMaskRegion(samples));
  return engine.CompactTemplate(ViewsOf(marked),
                                {.firstLimit = static_cast<int>(module.enrolment.compactByteLimit),
                                 .flagByte = static_cast<uint8_t>(module.enrolment.compactPacking),
                                 .secondLimit = kZelPackedCompactLimit,
                                 .search = search});
}

Outcome<EngineVector<Bytes>> Reduce(ModuleRecord& module, std::span<const ByteView> samples,
                                    ReductionSearch search) {
  const auto budget = static_cast<int>(module.enrolment.reductionBudget);
  return RequireEngine(module).ReduceTemplateSet(samples, budget, search);
}

TemplateRecords MakeCompactTemplate(ModuleRecord& module, std::span<const ByteView> samples) {
  MatchEngine& engine = RequireEngine(module);
  const auto compact = Compact(module, samples, ReductionSearch::kFinest);
  Require(module, Found(module, compact), kZelErrorArgument);
  PackagingLog& log = module.logs.match.packaging;
  CopyTemplateRecordsToLog(engine, compact->plain, std::span(log.entries).first(kCompactLogEntries),
                           log.entryCounts[0]);

  const auto descriptor = engine.GetIndexDescriptors(samples.front());
  Require(module, Found(module, descriptor), kZelErrorArgument);
  return {PackTemplateIntoBIR(module, compact->stored), PackTemplateIntoBIR(module, *descriptor)};
}

OwnedBIR MakeReducedTemplates(ModuleRecord& module, std::span<const ByteView> samples) {
  auto search = Reduce(module, samples, ReductionSearch::kFinest);
  // Here a search that found nothing is the step's failure, which the host must be able to read.
  if (!search && !search.Failed()) RequireEngine(module).ReportNothingFound(Operation::kReduceTemplateSet);
  const auto reduced = RequireValue(module, std::move(search));
  for (size_t i = 0; i < std::min<size_t>(reduced.size(), module.enrolment.templatesPerEnrolment); ++i) {
    LogShapedTemplate(module, i, reduced[i]);
  }
  return PackTemplatesIntoBIR(module, ViewsOf(reduced));
}

}  // namespace

// The later samples of a compact template are coded against its first, and only then is the first one's mask
// placed and cut out of its lines. Alone, a sample keeps the lines that it was made with, whatever the
// tolerance of a try.
void RequireShapeableEnrolment(const ModuleRecord& module, TraceLine line) {
  const EnrolmentState& enrolment = module.enrolment;
  if (ShapeOf(enrolment) != Shape::kCompact || enrolment.templatesPerEnrolment >= kFewestCompactTemplates) {
    return;
  }
  module.host.TraceToHost("L:%05d , a compact enrolment needs two templates or more\n", line.Number());
  Refuse(module, kZelErrorProcessing, line);
}

bool TemplatesFit(ModuleRecord& module, std::span<const ByteView> samples) {
  if (std::ranges::any_of(samples, [](ByteView sample) { return sample.size() > kLargestSample; })) {
    return false;
  }
  switch (ShapeOf(module.enrolment)) {
    case Shape::kPacked:
      return PackedTemplatesFit(module, samples);
    case Shape::kCompact:
      return Found(module, Compact(module, samples, ReductionSearch::kCoarsest)) &&
             Found(module, RequireEngine(module).GetIndexDescriptors(samples.front()));
    case Shape::kReduced:
      return Found(module, Reduce(module, samples, ReductionSearch::kCoarsest));
    case Shape::kPlain:
      break;
  }
  return PlainTemplatesFit(samples);
}

TemplateRecords ShapeTemplates(ModuleRecord& module, std::span<const ByteView> samples) {
  switch (ShapeOf(module.enrolment)) {
    case Shape::kPacked:
      return {.templates = MakePackedTemplates(module, samples)};
    case Shape::kCompact:
      return MakeCompactTemplate(module, samples);
    case Shape::kReduced:
      return {.templates = MakeReducedTemplates(module, samples)};
    case Shape::kPlain:
      break;
  }
  return {.templates = PackTemplatesIntoBIR(module, samples)};
}

}  // namespace kel
