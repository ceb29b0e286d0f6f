// The whole calling order of an enrolment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "host/records.h"
#include "host/session.h"

namespace example {

/// What there is to store after an enrolment.
struct EnrolledPalm {
  Record templates;
  Record descriptors;  ///< Only compact enrolment makes them.
};

/// One enrolment run: present the hand until it is `Finished` or `Hopeless`.
class Enrolment {
 public:
  explicit Enrolment(ZelModule module) : module_(module), run_(module, kZelProcessEnrol), samples_(module) {}

  /// Makes one sample from a capture of a hand that is held still, and returns how the capture was rated. An
  /// accepted sample is still dropped when it does not match the first. When the first has matched none of
  /// `kDropsBeforeStartingOver` samples in a row, it is taken for the odd one, and the enrolment starts over.
  ZelRecordStatus Present(const Capture& capture);

  /// Samples dropped in a row against a first sample that is still alone, after which the enrolment starts
  /// over: the record is emptied, and the next sample becomes its first.
  static constexpr uint32_t kDropsBeforeStartingOver = 2;
  /// How often the enrolment has started over.
  uint32_t StartsOver() const { return startsOver_; }

  /// Whether enough samples agree with each other.
  bool Finished() const;
  /// Whether the record is full of samples that do not.
  bool Hopeless() const;

  /// Shapes the samples of a finished enrolment for storing.
  EnrolledPalm MakeTemplates() const;

  const Record& Samples() const { return samples_; }

 private:
  ZelRecordStatus RateUntilDecided(const Capture& capture);
  void StartNextSample();
  void NoteSampleTaken(size_t samplesBefore);
  void StartOver();
  uint32_t Flag(int32_t flag) const { return ZelMatch_GetFlags(module_, flag); }

  ZelModule module_;
  Run run_;
  Record samples_;
  uint32_t droppedInARow_ = 0;
  uint32_t startsOver_ = 0;
};

/// Enrols a palm from as many of the captures as it takes, and returns its templates; none when they do not
/// suffice.
std::optional<Record> Enrol(ZelModule module, std::span<const Capture> captures);

}  // namespace example
