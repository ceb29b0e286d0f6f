/*
 * Builds compact records that hold just the indexes of an enrolled template pair, and ranks such
 * records against a probe by index distance. Writing and reading share one layout: a header, then
 * the two indexes back to back, within a common maximum size. A ranking first loads the probe,
 * whose traits and index version every record must agree with. It then measures all records, sorts
 * them, cuts the list and fills the host's arrays. A single unacceptable record refuses the whole
 * request.
 */
#include "identify/index_match.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "engine/match_engine.h"
#include "identify/comparator.h"
#include "identify/host_abort.h"
#include "identify/indexed_template.h"
#include "identify/ranking.h"

namespace kel {
namespace {

using TemplatePair = std::array<ByteView, kZelIndexedTemplates>;

/// The host's bytes need not be aligned.
IndexMatchRecord LoadHeader(const void* record) {
  IndexMatchRecord header;
  std::memcpy(&header, record, sizeof header);
  return header;
}

TemplatePair OpenTemplatePair(const ModuleRecord& module, const SearchFaults& faults,
                              const void* recordData) {
  // The data comes without its length, so its own block sizes are all there is to go by. It is only read.
  BIR record{.length = std::numeric_limits<uint32_t>::max(),
             .data = static_cast<uint8_t*>(const_cast<void*>(recordData))};
  const BIRView view = faults.Opening([&] { return ParseBIRBlocks(module, record); });
  if (view.blockCount != kZelIndexedTemplates) faults.Refuse(SearchFault::kTemplateCount);
  // Both templates are needed, because the index is extracted from the pair as a whole.
  if (view.blocks[0].empty() || view.blocks[1].empty()) faults.Refuse(SearchFault::kNoCandidate);
  return {view.blocks[0], view.blocks[1]};
}

// Holds the state of one ranking. It keeps references to the request and the module's log, so it
// must not outlive the call that created it.
class IndexMatcher {
 public:
  IndexMatcher(ModuleRecord& module, const IndexMatchRequest& request)
      : module_(module),
        request_(request),
        log_(module.logs.match.indexMatch),
        faults_(module, SearchOperation::kIndexOnly) {}

  // The order matters: the candidate checks read the probe's traits and index, and the outputs are
  // written after the last candidate has been measured, so that an abort or a refusal in the loop
  // leaves the host's arrays untouched.
  uint32_t Run() {
    module_.logs.ResetForIndexMatch();
    LoadProbe();
    Ranking ranking;
    // Reserving here keeps the loop from allocating, so a lack of memory is met in the one place
    // that reports it as a fault.
    faults_.Allocating([&] { ranking.reserve(request_.records.size()); });
    LogRequest();
    for (const void* record : request_.records) {
      StopIfHostAborts(module_, AbortTrace::kIndexOnly);
      // The number is the record's position in the request, counted from 1. It is fixed before
      // sorting and so still names the record afterwards.
      const auto number = static_cast<uint32_t>(ranking.size() + 1);
      ranking.push_back({number, MeasureDistance(OpenCandidate(record, number), number)});
    }
    SortCandidates(ranking);

    const uint32_t kept = CountKept(ranking);
    WriteOutputs(std::span(ranking).first(kept));
    if (module_.host.callback != nullptr) {
      module_.host.SendLog(module_.logs.match);
      module_.logs.match.tag[0] = 0;
    }
    return kept;
  }

 private:
  void LoadProbe() {
    const BIRView view = faults_.Opening([&] { return GetReferenceTemplate(module_, *request_.probe); });
    ReleaseBIRWorkRecord(module_, view.record->data);
    const ByteView stream = view.blocks.front();
    if (view.blockCount != 1) faults_.Refuse(SearchFault::kProbeCount);
    if (stream.empty()) faults_.Refuse(SearchFault::kMissing);
    if (module_.identification.indexMode != kFullIndexMode) faults_.Refuse(SearchFault::kIndexMode);

    probe_ = ReadTraits(*module_.engine, stream);
    if (!IsIndexedFormat(probe_.tag) || !probe_.TwoStage() ||
        probe_.Revision() < TemplateTraits::kFirstRankedRevision || IsBarredH2(module_, probe_) ||
        IsBarredOldHL(module_, probe_)) {
      faults_.Refuse(SearchFault::kProbeKind);
    }
    probeIndex_ = MakeProbeIndex(module_, faults_, stream, kReweightedIndexVersion);
    // A probe that brings its own index may have it in another version than the one asked for, so
    // the version is checked on the finished index.
    if (probeIndex_.version != kReweightedIndexVersion) faults_.Refuse(SearchFault::kIndexVersion);
  }

  void LogRequest() {
    log_.selectionMode = static_cast<uint8_t>(request_.selection);
    // The log keeps 16 bits of each count: 65537 records would appear as 1. The ranking itself
    // works with the full values.
    log_.candidateCount = static_cast<uint16_t>(request_.records.size());
    log_.capacity = static_cast<uint16_t>(request_.capacity);
    log_.probeKind = probe_.kindWord;
  }

  // Returns views into the host's record, not copies, so that memory must stay valid until the
  // distance has been measured.
  TemplatePair OpenCandidate(const void* record, uint32_t number) const {
    const auto require = [&](bool condition, SearchFault fault,
                             TraceLine line = std::source_location::current()) {
      // The default argument is evaluated where `require` is called, so the trace names the check
      // that failed and not this line.
      if (!condition) faults_.RefuseCandidate(number, fault, kZelErrorArgument, line);
    };
    require(record != nullptr, SearchFault::kNoCandidate);
    const IndexMatchRecord header = LoadHeader(record);
    const TemplateTraits traits{.tag = FormatTag{header.formatTag},
                                .kindWord = static_cast<uint16_t>(header.kindWord)};
    // The XOR leaves bits set where the two words differ, so the masked result is zero when both
    // agree on the flag. The comparison counts for `kH2` alone; other formats may differ in it.
    const bool sameFormatFlag = ((traits.kindWord ^ probe_.kindWord) & kFlagWordFormatFlag) == 0;
    require(header.recordCount == kZelIndexedTemplates, SearchFault::kTemplateCount);
    require(header.indexVersion == probeIndex_.version, SearchFault::kIndexVersion);
    require(traits.tag == probe_.tag && (traits.tag != FormatTag::kH2 || sameFormatFlag),
            SearchFault::kFormatDiffers);
    require(!IsBarredOldHL(module_, traits), SearchFault::kTemplateKind);

    // The record comes without its length, but none is made longer than this.
    require(sizeof header + header.recordLengths[0] + header.recordLengths[1] <= kZelIndexMatchRecordSize,
            SearchFault::kBadArgument);

    TemplatePair indexes;
    // The indexes follow the header without gaps. With lengths of 100 and 120, the first starts
    // right after the header and the second 100 bytes later.
    const uint8_t* next = static_cast<const uint8_t*>(record) + sizeof header;
    for (size_t i = 0; i < indexes.size(); ++i) {
      // An index no longer than its format tag has no content and counts as missing.
      require(header.recordLengths[i] > kFormatTagSize, SearchFault::kMissing);
      indexes[i] = {next, header.recordLengths[i]};
      next += header.recordLengths[i];
    }
    return indexes;
  }

  int32_t MeasureDistance(const TemplatePair& indexes, uint32_t number) const {
    const auto comparison = module_.engine->CompareIndex(indexes, probeIndex_.data, kReweightedIndexVersion);
    if (!comparison) {
      faults_.RefuseCandidate(number, FaultOf(comparison.GetStatus(), SearchFault::kIndexNotComparable),
                              kZelErrorProcessing);
    }
    return static_cast<int32_t>(comparison->score.weighted);
  }

  // Needs a sorted ranking and a keep count of at least 1, since the distance of the last kept row
  // is read at `kept - 1`. The count and distance logged here are those before the cutoff, which
  // is logged separately and is skipped when the host selects all.
  uint32_t CountKept(const Ranking& ranking) {
    uint32_t kept = CalcIndexOnlyKeepCount(ranking, request_.selection, request_.capacity);
    log_.keepCount = static_cast<uint16_t>(kept);
    log_.keepDistance = static_cast<uint16_t>(ranking[kept - 1].score);
    if (request_.selection != kZelSelectAll) {
      const Cutoff cutoff = CalcCandidateCutoff(module_.identification.cutoff, faults_.Operation(), ranking);
      log_.cutoffMode = static_cast<uint8_t>(cutoff.mode);
      log_.cutoffCount = static_cast<uint16_t>(cutoff.keep);
      kept = cutoff.Apply(kept);
    }
    // Both output arrays have room for `capacity` entries, so this limit must come last, after
    // every other rule.
    return std::min(kept, request_.capacity);
  }

  // Equal distances share a rank, and the next one skips: 1, 2, 2, 4.
  void WriteOutputs(std::span<const CandidateScore> kept) {
    uint32_t rank = 0;
    for (uint32_t i = 0; i < kept.size(); ++i) {
      // Comparing with the neighbour is enough because equal distances stand next to each other
      // after sorting.
      if (i == 0 || kept[i].score != kept[i - 1].score) rank = i + 1;
      const auto distance = static_cast<uint32_t>(kept[i].score);
      // Depending on the setting, the host's rank array receives distances instead: for 10, 20, 20
      // and 35 it gets either those numbers or 1, 2, 2 and 4.
      const uint32_t shown = module_.identification.outputIndexDistances != 0 ? distance : rank;
      request_.numbers[i] = kept[i].candidate;
      request_.ranks[i] = shown;
      // Rows beyond the log's room still reach the host's arrays; they are just not logged.
      if (i >= kZelLoggedHits) continue;
      log_.ranks[i] = {.rank = static_cast<uint16_t>(shown),
                       .distance = static_cast<uint16_t>(distance),
                       .candidate = static_cast<uint16_t>(kept[i].candidate)};
    }
  }

  ModuleRecord& module_;
  const IndexMatchRequest& request_;
  IndexMatchLog& log_;
  SearchFaults faults_;
  TemplateTraits probe_;
  ProbeIndex probeIndex_;
};

}  // namespace

size_t CreateIndexMatchRecord(ModuleRecord& module, const void* recordData, MutableByteView buffer) {
  MatchEngine& engine = *module.engine;
  const SearchFaults faults(module, SearchOperation::kCreateIndexRecord);
  ReleaseBIRWorkRecord(module, static_cast<const uint8_t*>(recordData));
  const TemplatePair templates = OpenTemplatePair(module, faults, recordData);

  TemplateTraits traits;
  // Both templates must pass, but `traits` ends up holding the second one's, and these go into the
  // header for the pair.
  for (const ByteView stream : templates) {
    traits = ReadTraits(engine, stream);
    if (!traits.Indexed() || IsBarredH2(module, traits)) faults.Refuse(SearchFault::kTemplateKind);
    if (engine.GetTemplateIndexVersion(stream, false) != kReweightedIndexVersion) {
      faults.Refuse(SearchFault::kIndexVersion);
    }
  }
  const auto indexes = engine.ExtractIndex(templates, kReweightedIndexVersion);
  if (!indexes) faults.Refuse(FaultOf(indexes.GetStatus(), SearchFault::kTemplateIndex), kZelErrorProcessing);

  size_t length = sizeof(IndexMatchRecord);
  for (const Bytes& index : *indexes) length += index.size();
  // The second limit is the one that `OpenCandidate` applies when it reads a record back. As the
  // sum includes the header, passing this check also means that the buffer has room for loading
  // the header below.
  if (length > std::min<size_t>(buffer.size(), kZelIndexMatchRecordSize))
    faults.Refuse(SearchFault::kBadArgument);

  IndexMatchRecord header = LoadHeader(buffer.data());  // Its reserved bytes stay the host's.
  header.formatTag = static_cast<uint16_t>(traits.tag);
  header.kindWord = traits.kindWord;
  header.indexVersion = kReweightedIndexVersion;
  header.recordCount = kZelIndexedTemplates;
  auto next = buffer.begin() + sizeof header;
  for (size_t i = 0; i < templates.size(); ++i) {
    header.recordLengths[i] = static_cast<uint16_t>((*indexes)[i].size());
    // Each copy returns the position behind its last byte, where the next index begins, which
    // gives the gapless layout the reader expects.
    next = std::ranges::copy((*indexes)[i], next).out;
  }
  std::memcpy(buffer.data(), &header, sizeof header);
  return length;
}

uint32_t IdentifyIndexMatch(ModuleRecord& module, const IndexMatchRequest& request) {
  return IndexMatcher(module, request).Run();
}

}  // namespace kel
