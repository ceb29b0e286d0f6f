// The one path by which verification and every kind of identification get from a pair of templates to a score
// and its threshold.
#pragma once

#include <cstdint>
#include <source_location>

#include "base/bytes.h"
#include "identify/scores.h"
#include "identify/thresholds.h"
#include "module/module_record.h"

namespace kel {

/// Opens the host's record. Refuses with `kZelErrorArgument` when it has no data or no block.
BIRView GetReferenceTemplate(ModuleRecord& module, const InputBIR& input,
                             TraceLine line = std::source_location::current());

/// The template of a probe record. Refuses with `kZelErrorArgument` unless there is exactly one.
ByteView OpenProbe(ModuleRecord& module, const InputBIR& input,
                   TraceLine line = std::source_location::current());

/// The flag word of a template; 0 when it has none or cannot be read.
uint16_t KindWordOf(MatchEngine& engine, ByteView stream);

/// Whether a template is one for the two-stage matcher.
bool IsTemplateFlagged(MatchEngine& engine, ByteView stream);

/// The parameter modes of the matcher that a search uses.
enum class MatchSpeed { kFull = 0, kFast = 3 };

/// Compares enrolled templates with one probe at a time, on one engine. It only reads the module, so each
/// identification worker has its own.
class Comparator {
 public:
  Comparator(const ModuleRecord& module, MatchEngine& engine, MatchPurpose purpose, uint32_t farLevel)
      : module_(module), engine_(engine), purpose_(purpose), farLevel_(farLevel) {}

  /// Restores the matcher's defaults for a speed. A probe must be prepared afterwards.
  void SetSpeed(MatchSpeed speed);

  /// Makes a template the probe, unless it is already; its bytes must outlive the comparisons. Refuses with
  /// `failureCode` when the engine cannot prepare it, and with `kZelErrorArgument` when it has no format.
  void Prepare(ByteView probe, uint32_t failureCode = kZelErrorProcessing);

  /// Refuses with `kZelErrorTemplateKind` a template whose scores against the probe no threshold is meant
  /// for. The candidate's number goes into the error detail.
  void RequireSameKind(ByteView enrolled, uint32_t candidateNumber = 0) const;

  /// The thresholds for a template and the probe. Refuses with `kZelErrorProcessing`.
  StageThresholds ThresholdsFor(ByteView enrolled) const;

  /// Makes the engine look for the best pair of captures, not just for one that matches.
  void DisableEarlyStop();

  /// Lets the key-point second stage run for scores below the bound, which may be on the card's scale.
  void EnableSecondStage(double bound, double scaledBound);
  void DisableSecondStage();

  /// Scores a template against the probe. Refuses with `kZelErrorProcessing`.
  RatedScore Score(ByteView enrolled, const StageThresholds& thresholds);

  ByteView Probe() const { return probe_; }
  MatchEngine& Engine() const { return engine_; }

 private:
  const ModuleRecord& module_;
  MatchEngine& engine_;
  MatchPurpose purpose_;
  uint32_t farLevel_;

  ByteView probe_;  // Empty while the engine holds none.
  TemplateKind probeKind_;
  bool twoStageProbe_ = false;
};

}  // namespace kel
