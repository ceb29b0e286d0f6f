/*
 * Scores the candidates against the probe one by one and ends at the first match that counts.
 * `ScoreTemplate` is the one place that compares: it picks the probe, sets up the comparator and
 * stores the rating in the candidate's outcome. `Examine` scores the first template and uses it as
 * a gate for the others, while a compact record branches off to `ExamineCompact`, where a card
 * vector has to confirm the match.
 */
#include "base/numeric.h"
#include "identify/card_check.h"
#include "identify/comparison_log.h"
#include "identify/ordered_scan.h"

namespace kel {
namespace {

class PlainScan final : public OrderedScan {
 public:
  explicit PlainScan(Search& search) : OrderedScan(search, AbortTrace::kPlainScan), module_(search.module) {}

 private:
  Next Examine(const Candidate& candidate) override {
    const RatedScore first = ScoreTemplate(candidate, 0);
    NoteFirstScore(candidate, first.score);
    if (IsCompactRecord(module_, candidate.record)) return ExamineCompact(candidate, first);

    // With 1 or 2 candidates the gate is off, and the permitted templates are scored until one
    // matches. From 3 on, a first score below `levelBase` drops the candidate after a single
    // comparison.
    const bool gated = search_.CandidateCount() > kFewCandidates;
    if (gated && first.score < first.levelBase) return Next::kGoOn;
    if (first.Matches()) return EndWithHit(candidate, first.score);

    for (size_t i = 1; i < candidate.templateCount; ++i) {
      PollAbort();
      const RatedScore further = ScoreTemplate(candidate, i);
      LogTemplateScore(module_, i, further.score);
      if (further.Matches()) return EndWithHit(candidate, further.score);
    }
    // Reached when no template matched. With `stopAfterGate` set, a gated scan then ends without a
    // hit, and the candidates that follow are not examined.
    return gated && module_.identification.stopAfterGate != 0 ? Next::kStop : Next::kGoOn;
  }

  // A compact template alone is not trusted: its card vector must agree as well.
  Next ExamineCompact(const Candidate& candidate, const RatedScore& rated) {
    // The card array may be null, and so may single entries. Neither is an error: the candidate
    // stays unconfirmed, its progress is reported and the scan goes on.
    const uint8_t* const* cardVectors = search_.request.cardVectors;
    if (rated.Matches() && cardVectors != nullptr &&
        ConfirmWithCard(candidate.position, rated.score, cardVectors[candidate.position])) {
      return EndWithHit(candidate, rated.score);
    }
    SendProgress(candidate.position, rated.score);
    return Next::kGoOn;
  }

  // Checks the comparison just made. A candidate without a card cannot be confirmed.
  bool ConfirmWithCard(uint32_t position, double score, const uint8_t* cardVector) {
    if (cardVector == nullptr) return false;
    module_.host.TraceToHost("%05d - %d B.... ", NumberOf(position), 1);
    const Stopwatch watch;
    const bool confirmed = ConfirmByCard(module_, score, CardVector(cardVector, kZelCardVectorSize),
                                         search_.OutcomeOf(position));
    module_.host.TraceToHost(" ( %04d )  H/T %d \n", watch.Milliseconds(), confirmed ? 1 : 0);
    return confirmed;
  }

  RatedScore ScoreTemplate(const Candidate& candidate, size_t index) {
    const ByteView stream = candidate.record.blocks[index];
    Comparator& comparator = search_.comparator;
    MatchOutcome& outcome = search_.OutcomeOf(candidate.position);
    // The probe has to be in place before `Admit`, which checks the template's kind against it.
    comparator.Prepare(ProbeFor(stream));
    const StageThresholds thresholds = Admit(candidate, index);
    module_.matching.scaledThreshold = thresholds.scaledThreshold;
    comparator.DisableSecondStage();

    module_.host.TraceToHost("%05d - %d .... ", NumberOf(candidate.position), static_cast<int>(index + 1));
    const Stopwatch watch;
    const RatedScore rated = comparator.Score(stream, thresholds);
    module_.host.TraceToHost(" ( %04d )  .. %d \n", watch.Milliseconds(), Truncate(rated.score * -10));
    UpdateOutcome(outcome, rated);
    return rated;
  }

  ByteView ProbeFor(ByteView enrolled) const {
    // The second probe serves only enrolled templates that are not flagged, and only when the host
    // supplied one.
    const bool second =
        search_.request.secondProbe != nullptr && !IsTemplateFlagged(*module_.engine, enrolled);
    return second ? search_.secondProbe : search_.probe;
  }

  void SendProgress(uint32_t position, double score) const {
    constexpr double kStepsPerCandidate = 3;
    // The constant is a double, which keeps this from being an integer division. Candidate 2 of 4
    // gives 2 / 12, about 0.17, and the last one gives a third.
    const double share = NumberOf(position) / (kStepsPerCandidate * search_.CandidateCount());
    const IdentifyProgress progress{position, ClampToFloat(score), static_cast<float>(share)};
    module_.host.Send(kZelCallbackProgress, &progress);
  }

  ModuleRecord& module_;
};

}  // namespace

void IdentifyPlain(Search& search) { PlainScan(search).Run(); }

}  // namespace kel
