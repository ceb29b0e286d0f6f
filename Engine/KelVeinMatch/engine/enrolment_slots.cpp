/*
 * Collects captures in a candidate list and moves the best of each full series into the template
 * list. The count of captures taken, not the list's length, says where the next one goes, and it
 * stays full after a template until `ResetCaptureCount`.
 */
#include "engine/enrolment_slots.h"

#include <algorithm>
#include <utility>

namespace kel {

void EnrolmentSlots::SetCounts(int capturesPerTemplate, int templatesWanted) {
  Discard();
  capturesPerTemplate_ = capturesPerTemplate;
  templatesWanted_ = templatesWanted;
}

void EnrolmentSlots::Open() {
  if (!std::exchange(open_, true)) capturesTaken_ = 0;
}

void EnrolmentSlots::Discard() {
  candidates_ = EngineVector<Candidate>();
  templates_ = EngineVector<Candidate>();
  open_ = false;
}

std::optional<BestCapture> EnrolmentSlots::Add(Candidate candidate) {
  // All memory is claimed before anything changes, so that a refusal costs only this capture.
  templates_.reserve(templates_.size() + 1);
  // After a reset, leftover slots are overwritten first: with two left over, the next capture goes
  // to slot 0 and the list does not grow.
  if (capturesTaken_ == std::ssize(candidates_)) candidates_.emplace_back();

  candidates_[capturesTaken_++] = std::move(candidate);
  if (!CapturesComplete()) return std::nullopt;

  const int best = FindBestCandidate();
  templates_.push_back(std::move(candidates_[best]));
  candidates_.clear();
  return BestCapture{.index = best, .quality = templates_.back().quality};
}

int EnrolmentSlots::FindBestCandidate() const {
  // The earliest wins a tie: qualities 0.6, 0.8, 0.8 give 1.
  return static_cast<int>(std::ranges::max_element(candidates_, {}, &Candidate::quality) -
                          candidates_.begin());
}

void SampleSlotTable::Set(int index, int count, SlotRating rating) {
  if (index < 0 || count < 0 || count > kCapacity) return;
  count_ = count;
  if (count > 0) entries_[std::min(index, count - 1)] = rating;
}

std::optional<SampleState> SampleSlotTable::State() const {
  uint32_t objections = 0;
  bool anyClean = false;
  for (const SlotRating& rating : Entries()) {
    if (!rating) return std::nullopt;
    objections += rating->flagCount;
    anyClean = anyClean || rating->flagCount == 0;
  }
  if (objections == 0) return SampleState::kClean;
  // Flag counts {0, 3} and {1, 1} are doubtful, {1, 2} is poor.
  return anyClean || objections == 2 ? SampleState::kDoubtful : SampleState::kPoor;
}

}  // namespace kel
