// The bookkeeping of enrolment: of every few accepted captures, the best becomes a template.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.h"
#include "template/feature_quantity.h"

namespace kel {

/// A capture's feature-quantity rating; empty when the check did not run.
using SlotRating = std::optional<QuantityRating>;

struct Candidate {
  Bytes templateBytes;
  double quality = 0;
  SlotRating rating;
};

/// The capture that became the last template.
struct BestCapture {
  int index = -1;  ///< Among that template's candidates; -1 outside enrolment.
  double quality = -1.0;
};

class EnrolmentSlots {
 public:
  /// Sets both counts, each at least 1, and discards what was collected.
  void SetCounts(int capturesPerTemplate, int templatesWanted);
  int TemplatesWanted() const { return templatesWanted_; }

  /// Starts collecting from nothing, unless a collection is under way.
  void Open();
  /// Ends the collection and releases its candidates and templates.
  void Discard();
  bool IsOpen() const { return open_; }

  /// Starts the captures of the current template afresh. Making a template does not do that.
  void ResetCaptureCount() { capturesTaken_ = 0; }
  bool CapturesComplete() const { return capturesTaken_ >= capturesPerTemplate_; }
  bool TemplatesComplete() const { return std::ssize(templates_) >= templatesWanted_; }

  /// Adds a candidate to an open collection of which neither part is complete. When that completes the
  /// captures, the best of them becomes the next template and is named in the result.
  std::optional<BestCapture> Add(Candidate candidate);

  /// Empty when there is none, as after a template was made.
  ByteView FirstCandidate() const {
    return candidates_.empty() ? ByteView{} : candidates_.front().templateBytes;
  }
  std::span<const Candidate> Templates() const { return templates_; }

 private:
  int FindBestCandidate() const;

  int capturesPerTemplate_ = 2;
  int templatesWanted_ = 1;
  int capturesTaken_ = 0;
  bool open_ = false;
  EngineVector<Candidate> candidates_;  // Those from `capturesTaken_` on are left over from before a reset.
  EngineVector<Candidate> templates_;
};

/// How many of an enrolment's samples the feature-quantity check has objected to.
enum class SampleState : uint32_t {
  kClean = 1,     ///< None.
  kDoubtful = 2,  ///< Not all of them, or with two objections in all.
  kPoor = 3,
};

/// The ratings of the samples in an enrolment record.
class SampleSlotTable {
 public:
  static constexpr int kCapacity = 4;

  /// Makes the table `count` entries long and stores the rating at `index`, or last when that lies beyond
  /// them; an empty table stores nothing. Does nothing for a negative index, or a length that the table
  /// cannot have.
  void Set(int index, int count, SlotRating rating);
  /// Marks every entry unrated and keeps the length.
  void ClearRatings() { entries_ = {}; }

  std::span<const SlotRating> Entries() const { return std::span(entries_).first(count_); }
  /// Empty while an entry is unrated.
  std::optional<SampleState> State() const;

 private:
  std::array<SlotRating, kCapacity> entries_;
  int count_ = 0;
};

}  // namespace kel
