// Why the shots of a palm did not enrol, as far as the exports let a host tell.
//
// The library keeps the scores of an enrolment's cross-match to itself. A host learns two of them directly:
// the score of a sample that is dropped for not matching the first (a trace text), and whether the record
// lost samples that agreed because together they would be too large. The others it measures again: the score
// of one sample verified against another is, to a float's precision, the score that the cross-match gave
// that pair, as long as the key-point second stage is off and no comparison stops early.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/enrolment.h"

namespace demo {

/// Receives a module's trace texts and keeps what enrolment reports in them. Give its `Context()` to the
/// `Session`, and keep it as long as the module.
class TraceInbox {
 public:
  uint64_t Context() const { return reinterpret_cast<uintptr_t>(this); }

  /// Becomes the module's callback.
  void Listen(ZelModule module) const;

  /// The score against the first sample of the newest sample that was dropped, since the last call.
  std::optional<double> TakeMismatchScore();

 private:
  static uint32_t Receive(uint64_t context, int32_t kind, const void* data);

  std::optional<double> mismatch_;
};

/// The two scores that decide an enrolment.
struct AgreementScores {
  double consistency = 0;  ///< What a sample must score against the first to be kept.
  double acceptance = 0;   ///< From which two samples agree, in both directions.

  static AgreementScores Of(const ModuleSettings& settings);
};

/// One reason why an enrolment failed. Shots are named as they were presented.
struct EnrolmentProblem {
  enum class Kind {
    kNoMatchWithFirst,  ///< `probe` scored below the consistency score against `enrolled`, the first.
    kDisagree,          ///< `probe` scored below the acceptance score against `enrolled`.
    kTooLarge,          ///< `shots` agreed, but would have made too large a record.
  };

  Kind kind = Kind::kDisagree;
  std::string probe;
  std::string enrolled;
  double score = 0;
  std::vector<std::string> shots;
  size_t knownBytes = 0;  ///< Of those of `shots` whose samples the host saw in the record.
};

/// "<probe> against <enrolled> scores -0.2412, below -0.2100, ..." and the like.
std::string Describe(const EnrolmentProblem& problem, const AgreementScores& scores);

/// What to tell a user of the problems of one enrolment: a line for each, then what they suggest together.
/// Since every shot is measured against the first usable one, two or more shots that fail against it say that
/// the first may be the odd one; and a score at the floor points to how far a hand may move.
std::vector<std::string> DescribeAll(const std::vector<EnrolmentProblem>& problems,
                                     const AgreementScores& scores);

/// An enrolment run that notes what the host can see of each shot. It turns the trace texts on for as long as
/// it lasts; the module's callback must be the inbox's.
class WatchedEnrolment {
 public:
  WatchedEnrolment(ZelModule module, TraceInbox& inbox);
  WatchedEnrolment(const WatchedEnrolment&) = delete;
  WatchedEnrolment& operator=(const WatchedEnrolment&) = delete;
  ~WatchedEnrolment();

  /// Presents a shot, and returns how it was rated.
  ZelRecordStatus Present(const example::Capture& capture, const std::string& name);

  bool Finished() const { return enrolment_->Finished(); }
  example::EnrolledPalm MakeTemplates() const { return enrolment_->MakeTemplates(); }

  /// Ends the enrolment run and says why it did not finish; nothing else may be called after it. The pairs of
  /// samples still in the record are scored in a verification run of their own. `scores` must be those of the
  /// module's settings.
  std::vector<EnrolmentProblem> Explain(const AgreementScores& scores);

 private:
  using Sample = std::vector<uint8_t>;

  /// Finds which shot each block of the record holds, by its bytes, among the shots of the blocks `before`
  /// the newest shot and that shot itself, and keeps the newest shot's sample.
  void NoteBlocks(std::vector<size_t> before);

  ZelModule module_;
  TraceInbox& inbox_;
  uint32_t traceFlag_;
  std::optional<example::Enrolment> enrolment_;
  std::vector<std::string> names_;
  std::vector<Sample> samples_;     ///< Per shot; empty until the record has held its sample.
  std::vector<size_t> blockShots_;  ///< After the last shot.
  std::vector<EnrolmentProblem> problems_;
};

/// The score of one enrolment sample verified against another, in a verification run. Like the enrolment's
/// own cross-match it compares with the second stage off, which it turns off for the call, and without
/// stopping early, for which it sets `kZelFlagScoreAllTemplates` and leaves it set: that flag cannot be read
/// back.
double ScoreSample(ZelModule module, example::ByteSpan probe, example::ByteSpan enrolled);

}  // namespace demo
