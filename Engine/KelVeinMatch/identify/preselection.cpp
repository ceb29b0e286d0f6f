/*
 * Vets the probe and the candidates of an index search and returns the rows that go on to
 * matching. `Run` logs the entry and vets the probe first, then turns each candidate into a row
 * through `Examine`. From `kFewestRanked` candidates on, it also obtains the probe's index, so
 * that each row gets a distance, and `Shorten` sorts the rows and cuts the tail. The presence of
 * `probeIndex_` is what tells the later steps that ranking is on. Unsuitable candidates either end
 * the search with a refusal or are skipped, depending on the settings and on the index mode.
 */
#include "identify/preselection.h"

#include <algorithm>
#include <array>
#include <optional>

#include "engine/match_engine.h"
#include "identify/comparison_log.h"
#include "identify/indexed_template.h"

namespace kel {
namespace {

// 40 candidates stay whole and unranked; 41 are ranked.
constexpr uint32_t kFewestRanked = 41;
constexpr int32_t kDefaultKeepPercent = 6;
constexpr int32_t kSpectrumModeKeepPercent = 30;

/// 0 keeps every candidate.
int32_t KeepPercent(const IdentificationState& state, const TemplateTraits& probe) {
  // The value is read as signed, so one with its top bit set counts as not set, just like 0.
  if (const auto overriding = static_cast<int32_t>(state.keepPercent); overriding > 0) return overriding;
  const PreselectionSettings& settings = state.preselection;
  int32_t percent = 0;
  // This test comes before the one for the mode, so an "H2" probe uses its own settings in
  // spectrum mode too.
  if (probe.tag == FormatTag::kH2) {
    percent = probe.formatFlag ? settings.keepPercentH2Format1 : settings.keepPercentH2Format0;
  } else if (state.indexMode == kFullIndexMode) {
    percent = probe.tag == FormatTag::kHM ? settings.keepPercentHM : settings.keepPercentHL;
  } else {
    return state.indexMode == kSpectrumIndexMode ? kSpectrumModeKeepPercent : 0;
  }
  // A setting of 0 or less falls back to 6 percent, so it cannot be used to keep every candidate.
  return percent > 0 ? percent : kDefaultKeepPercent;
}

class Preselector {
 public:
  explicit Preselector(Search& search)
      : search_(search),
        module_(search.module),
        engine_(*module_.engine),
        state_(module_.identification),
        log_(ComparisonLogOf(module_)),
        faults_(module_, SearchOperation::kIdentify),
        probe_(ReadTraits(engine_, search.probe)) {}

  // The probe's index is made only after `VetProbe` has accepted the probe, and before the loop,
  // because `Examine` measures against it.
  Preselection Run() {
    LogEntry();
    VetProbe();
    const int32_t percent = KeepPercent(state_, probe_);
    Preselection result{.ranked = search_.CandidateCount() >= kFewestRanked};
    if (result.ranked) {
      module_.host.TraceToHost("Used Index T:%03d%%\n", percent);
      probeIndex_ = MakeProbeIndex(module_, faults_, search_.probe, IndexVersion());
    }

    // A candidate yields one row at most, so the loop never has to grow the vector outside this
    // guarded allocation.
    faults_.Allocating([&] { result.rows.reserve(search_.CandidateCount()); });
    for (uint32_t position = 0; position < search_.CandidateCount(); ++position) {
      if (const auto row = Examine(position)) result.rows.push_back(*row);
    }
    if (result.ranked) Shorten(result.rows, percent);
    return result;
  }

 private:
  bool FullMode() const { return state_.indexMode == kFullIndexMode; }
  int IndexVersion() const { return FullMode() ? kReweightedIndexVersion : kSpectrumIndexVersion; }

  void LogEntry() {
    log_.indexFlags |= kZelIndexLogEntered;
    log_.farLevel = static_cast<uint8_t>(search_.request.farLevel);
    log_.candidateCount = static_cast<uint16_t>(search_.CandidateCount());
    log_.capacity = static_cast<uint16_t>(search_.request.capacity);
    log_.indexMode = static_cast<uint16_t>(state_.indexMode);
    const TraceLine line = std::source_location::current();
    module_.host.TraceToHost("L:%05d, M:%d\n", line.Number(), state_.indexMode);
  }

  void VetProbe() {
    if (!search_.request.wantsHitNumbers) faults_.Refuse(SearchFault::kMissing);
    // Logged before it is judged, so that the log also holds the kind of a refused probe.
    log_.indexProbeKind = probe_.kindWord;
    if (!probe_.TwoStage() || (FullMode() && IsBarredOldHL(module_, probe_))) {
      faults_.Refuse(SearchFault::kProbeKind);
    }
  }

  // True when `sound`; otherwise false if the host wants unusable candidates skipped, and a refusal if not.
  bool Accept(bool sound, uint32_t number, SearchFault fault,
              TraceLine line = std::source_location::current()) const {
    if (!sound && state_.skipUnusableCandidates == 0) {
      faults_.RefuseCandidate(number, fault, kZelErrorArgument, line);
    }
    return sound;
  }

  // Empty for a candidate that is skipped.
  std::optional<CandidateScore> Examine(uint32_t position) {
    const uint32_t number = NumberOf(position);
    BIR* record = search_.request.candidates[position];
    if (!Accept(IsPresent(record), number, SearchFault::kNoCandidate)) return std::nullopt;
    ReleaseBIRWorkRecord(module_, record->data);
    const BIRView view = faults_.Opening([&] { return ParseBIRBlocks(module_, *record); });
    if (!Accept(view.blockCount > 0, number, SearchFault::kNoCandidate) ||
        !Accept(view.blockCount == kZelIndexedTemplates, number, SearchFault::kTemplateCount)) {
      return std::nullopt;
    }

    CandidateScore row{.candidate = number};
    // Both blocks exist, because the block count was checked against `kZelIndexedTemplates` above.
    for (size_t i = 0; i < row.usable.size(); ++i) row.usable[i] = VetTemplate(view.blocks[i], number);
    // One usable template is enough to keep the candidate.
    if (std::ranges::count(row.usable, true) == 0) return std::nullopt;
    // Without ranking the score stays 0 and the rows keep the host's order.
    if (probeIndex_) MeasureDistance(view, probeIndex_->data, row);
    return row;
  }

  // In spectrum mode a failed test goes through `Accept`, so the host can have the template
  // skipped. In full mode only a stream that is too short can be skipped; the other tests refuse
  // the whole search, even when skipping is on.
  bool VetTemplate(ByteView stream, uint32_t number) {
    if (!Accept(stream.size() > kFormatTagSize, number, SearchFault::kNoCandidate)) return false;
    const TemplateTraits traits = ReadTraits(engine_, stream);
    log_.candidateKind = traits.kindWord;
    const bool indexed = traits.Indexed() && engine_.GetFirstBlockType(stream) == PageType::kChainCode;
    if (!FullMode()) return Accept(indexed && SuitsSpectrumMode(traits), number, SearchFault::kTemplateKind);

    const bool likeProbe = traits.tag == probe_.tag && traits.formatFlag == probe_.formatFlag;
    if (!indexed || IsBarredOldHL(module_, traits) || !likeProbe) {
      faults_.RefuseCandidate(number, SearchFault::kTemplateKind);
    }
    if (engine_.GetTemplateIndexVersion(stream, false) != kReweightedIndexVersion) {
      faults_.RefuseCandidate(number, SearchFault::kTemplateIndex);
    }
    // An index taken out of the probe, rather than built here, can have another version than the
    // one asked for.
    if (probeIndex_ && probeIndex_->version != kReweightedIndexVersion) {
      faults_.RefuseCandidate(number, SearchFault::kTemplateKind);
    }
    return true;
  }

  // An "HL" probe takes any format but "H2", from revision 18 of the flag word on: 17 fails and 18
  // passes. A probe of another format takes "HM" templates only, whatever their revision.
  bool SuitsSpectrumMode(const TemplateTraits& traits) const {
    if (probe_.tag != FormatTag::kHL) return traits.tag == FormatTag::kHM;
    return traits.tag != FormatTag::kH2 && traits.Revision() >= TemplateTraits::kFirstRankedRevision;
  }

  // At least one template must be usable, which `Examine` has made sure of. With only the second
  // usable, `used` is {1, 1} and that template is compared twice.
  void MeasureDistance(const BIRView& view, ByteView probeIndex, CandidateScore& row) const {
    // The distance sums over the templates, so one that is alone stands in for the other as well.
    const std::array<size_t, kZelIndexedTemplates> used{row.usable[0] ? 0U : 1U, row.usable[1] ? 1U : 0U};
    const std::array<ByteView, kZelIndexedTemplates> templates{view.blocks[used[0]], view.blocks[used[1]]};
    const auto comparison = engine_.CompareIndex(templates, probeIndex, IndexVersion());
    if (!comparison) {
      faults_.RefuseCandidate(row.candidate, FaultOf(comparison.GetStatus(), SearchFault::kTemplateIndex),
                              kZelErrorProcessing);
    }
    row.score = static_cast<int32_t>(comparison->score.weighted);
    row.bestTemplate = static_cast<uint8_t>(comparison->score.bestTemplate);
  }

  void Shorten(Ranking& rows, int32_t percent) {
    log_.indexFlags |= kZelIndexLogRanked;
    module_.host.TraceLineNumber();
    SortCandidates(rows);

    auto kept = static_cast<uint32_t>(rows.size());
    // The test for an empty ranking is needed: `std::clamp` requires 1 <= `kept`, and `rows[kept -
    // 1]` requires a row.
    if (percent > 0 && kept > 0) {
      // In full mode 110 rows at 6 percent give 7, rounded up, and in spectrum mode 6; a larger
      // `minimumKeep` replaces either. The log gets this count before it is limited to the rows
      // there are.
      const uint32_t keep = CalcKeepCount(kept, percent, FullMode(), state_.preselection.minimumKeep);
      kept = std::clamp(keep, 1U, kept);
      log_.keepCount = static_cast<uint16_t>(keep);
      log_.keepDistance = static_cast<uint16_t>(rows[kept - 1].score);
    }
    if (FullMode()) {
      // Worked out over the whole sorted ranking, not just the rows kept so far. `Apply` can lower
      // `kept` but never raise it.
      const Cutoff cutoff = CalcCandidateCutoff(state_.cutoff, SearchOperation::kIdentify, rows);
      log_.cutoffMode = static_cast<uint8_t>(cutoff.mode);
      log_.cutoffCount = static_cast<uint16_t>(cutoff.keep);
      kept = cutoff.Apply(kept);
    }
    rows.resize(kept);
  }

  // The order of these members matters: `engine_`, `state_`, `log_` and `faults_` are initialised
  // from `module_`, and `probe_` is read through `engine_`.
  Search& search_;
  ModuleRecord& module_;
  MatchEngine& engine_;
  const IdentificationState& state_;
  ComparisonLog& log_;
  SearchFaults faults_;
  TemplateTraits probe_;
  std::optional<ProbeIndex> probeIndex_;  // Only when the candidates are ranked.
};

}  // namespace

Preselection Preselect(Search& search) { return Preselector(search).Run(); }

}  // namespace kel
