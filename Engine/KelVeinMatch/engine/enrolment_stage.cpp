/*
 * Runs enrolment: a capture passes the illumination and extraction stages, and an accepted one is
 * stored as a candidate in `enrolment_`, which turns the best of a series into a template. The
 * verdict tells the host how far that has come and the state which getter has something new.
 * Ratings from the feature-quantity check travel with the candidates and can be copied to the
 * sample slot table afterwards.
 */
#include <utility>

#include "engine/match_engine.h"
#include "engine/sensor_kinds.h"

namespace kel {
namespace {

QuantityMode ChooseQuantityMode(const TemplateKind& kind) {
  switch (kind.tag) {
    case FormatTag::kHL:
      return QuantityMode::kHL;
    case FormatTag::kHM:
      return QuantityMode::kHM;
    case FormatTag::kH2:
      return kind.formatFlag ? QuantityMode::kH2Flagged : QuantityMode::kH2;
    default:
      return QuantityMode::kOtherFormat;
  }
}

/// Whether the frame or its veins were turned down, so that the hand has to be presented anew.
bool BreaksCaptureSeries(CaptureVerdict verdict) {
  // The range relies on the enum's order and covers 3 to 9. `kNeedAnotherFrame`, which is 2, falls
  // between the two tests on purpose of neither, so it leaves the series intact, as do the light
  // verdicts 10 to 12.
  return verdict == CaptureVerdict::kNoPalm ||
         (verdict >= CaptureVerdict::kTooFewLines && verdict <= CaptureVerdict::kOffSeveralEdges);
}

}  // namespace

Status MatchEngine::SetEnrollCounts(int capturesPerTemplate, int templatesWanted) {
  if (capturesPerTemplate < 1 || templatesWanted < 1) return Refuse(Operation::kSetEnrollCounts);
  enrolment_.SetCounts(capturesPerTemplate, templatesWanted);
  // The ratings belong to samples of the discarded collection; the table keeps its length.
  if (sampleSlotFeature_) sampleSlots_.ClearRatings();
  return kOk;
}

std::optional<CaptureOutcome> MatchEngine::ProcessEnrollCapture(const Capture& capture) {
  constexpr Operation kOperation = Operation::kProcessEnrollCapture;
  return reporter_.Run(kOperation, [&](ErrorRecord& /*error*/) -> std::optional<CaptureOutcome> {
    const auto light = RunIlluminationStage(kOperation, capture);
    if (!light) return kFailed;
    // Returning before `Open` means that a capture turned down for its light neither starts a
    // collection nor alters one.
    if (*light != CaptureVerdict::kAccepted) return CaptureOutcome{*light};

    enrolment_.Open();
    const bool nothingToStore = enrolment_.TemplatesComplete() || enrolment_.CapturesComplete();
    const auto rated = RunExtractionStages(capture, Purpose::kEnrolment, nothingToStore);
    if (!rated) return kFailed;
    // Comes before the series test, so a refusal by posture keeps the captures taken so far, even
    // if its verdict is `kNoPalm`.
    if (rated->byPosture) return CaptureOutcome{rated->verdict};

    const CaptureVerdict verdict = rated->verdict;
    if (BreaksCaptureSeries(verdict)) {
      // This is what lets the next template begin. With two captures for each of two templates, a
      // run may read `kCandidateKept`, `kTemplateMade`, `kCapturesComplete` while the hand stays,
      // `kNoPalm`, `kCandidateKept`, `kAccepted`.
      enrolment_.ResetCaptureCount();
      return CaptureOutcome{verdict};
    }
    if (verdict == CaptureVerdict::kNeedAnotherFrame) {
      return CaptureOutcome{enrolment_.CapturesComplete() ? CaptureVerdict::kCapturesComplete : verdict};
    }
    if (enrolment_.TemplatesComplete()) return CaptureOutcome{CaptureVerdict::kAccepted};
    if (enrolment_.CapturesComplete()) return CaptureOutcome{CaptureVerdict::kCapturesComplete};
    return KeepCandidate();
  });
}

std::optional<CaptureOutcome> MatchEngine::KeepCandidate() {
  // Takes the bytes out of `extractResult_` and leaves them empty there; the quality and blob
  // ratio remain, and the rating below still reads the latter.
  Candidate candidate{.templateBytes = std::exchange(extractResult_.templateBytes, {}),
                      .quality = extractResult_.quality};
  if (!SetCaptureInfo(candidate.templateBytes, CaptureInfoField::kAll)) return kFailed;
  if (sampleSlotFeature_) {
    candidate.rating = CheckCaptureFeatures(candidate.templateBytes);
    if (!candidate.rating) return kFailed;
  }

  const auto best = enrolment_.Add(std::move(candidate));
  if (!best) return CaptureOutcome{CaptureVerdict::kCandidateKept, CaptureState::kCandidate};
  bestCapture_ = *best;
  // No state is given here: the candidates have just been cleared, and `GetTemplateRecords`
  // refuses until the last template is made.
  if (!enrolment_.TemplatesComplete()) return CaptureOutcome{CaptureVerdict::kTemplateMade};
  return CaptureOutcome{CaptureVerdict::kAccepted, CaptureState::kEnrolled};
}

std::optional<std::span<const Candidate>> MatchEngine::GetTemplateRecords() {
  if (!enrolment_.TemplatesComplete()) return Refuse(Operation::kGetTemplateRecords, ErrorCode::kNotPossible);
  return enrolment_.Templates();
}

std::optional<ByteView> MatchEngine::GetFirstCandidate() {
  if (!enrolment_.IsOpen()) return Refuse(Operation::kGetFirstCandidate, ErrorCode::kNotPossible);
  // An open collection without candidates gives an empty view, not a refusal. The view refers to
  // the collection's own storage, so it must not outlive the next change to it.
  return enrolment_.FirstCandidate();
}

void MatchEngine::SetCaptureSlots(int32_t repeatCount, const std::optional<std::array<uint32_t, 3>>& values,
                                  const std::optional<std::array<double, 3>>& tolerances) {
  quantityReference_.repeatCount = repeatCount;
  if (values) quantityReference_.values = *values;
  if (tolerances) quantityReference_.tolerances = *tolerances;
}

std::optional<QuantityRating> MatchEngine::CheckCaptureFeatures(ByteView stream) {
  if (stream.empty()) return Refuse(Operation::kCheckCaptureFeatures);
  return reporter_.Run(
      Operation::kCheckCaptureFeatures, [&](ErrorRecord& error) -> std::optional<QuantityRating> {
        if (matchingMode_ < kFirstBeamSensorKind || matchingMode_ > kLastBeamSensorKind) {
          return Fail(kFacadeFile, ErrorCode::kNotPossible, error);
        }
        const auto flagWord = GetTemplateBlockField(stream, error);
        if (!flagWord || flagWord->result != StreamResult::kDone) return kFailed;
        if (!IsTwoStageFlagWord(flagWord->word)) return Fail(kFacadeFile, ErrorCode::kNotPossible, error);
        const auto kind = GetTemplateFormat(stream);
        if (!kind) return kFailed;

        // The blob ratio and images come from the engine's latest capture, not from `stream`, so
        // the two should belong together.
        QuantityCapture capture{.blobRatio = extractResult_.blobRatio};
        if (context_) {
          capture.reducedImage = context_->reducedImage;
          capture.handMask = context_->handMask;
        }
        return CheckFeatureQuantity(quantityReference_, ChooseQuantityMode(*kind), stream, capture, error);
      });
}

void MatchEngine::SetSlotEntry(int index, int count) {
  const auto templates = enrolment_.Templates();
  // Only the first template's rating is used. Without a template the entry is stored unrated, and
  // `GetSampleSlots` then refuses.
  sampleSlots_.Set(index, count, templates.empty() ? SlotRating() : templates.front().rating);
}

std::optional<SampleSlots> MatchEngine::GetSampleSlots() {
  const auto state = sampleSlots_.State();
  if (!state) return Refuse(Operation::kGetSampleSlots, ErrorCode::kNotPossible);
  return SampleSlots{.state = *state, .entries = sampleSlots_.Entries()};
}

}  // namespace kel
