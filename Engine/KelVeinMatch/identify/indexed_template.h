// What the operations on the 1:N index need to know about a template.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "identify/error_details.h"
#include "index/index_result.h"
#include "template/flag_word.h"
#include "template/stream_format.h"

namespace kel {

/// The values of `kZelFlagIndexMode` that use the index's spectrum alone, and the whole index.
inline constexpr uint32_t kSpectrumIndexMode = 1;
inline constexpr uint32_t kFullIndexMode = 2;

/// The format and the flag word of a template.
struct TemplateTraits {
  /// The first revision of the flag word whose "HL" templates can be ranked against other formats.
  static constexpr uint16_t kFirstRankedRevision = 18;

  FormatTag tag{};  ///< None of the named ones when it cannot be read.
  bool formatFlag = true;
  uint16_t kindWord = 0;

  uint16_t Revision() const { return kindWord & kFlagWordRevisionMask; }
  bool TwoStage() const { return IsTwoStageFlagWord(kindWord); }
  bool HasIndex() const { return (kindWord & kFlagWordHasIndex) != 0; }
  /// Whether it can stand for a candidate in an index search.
  bool Indexed() const { return IsIndexedFormat(tag) && TwoStage() && HasIndex(); }
};

TemplateTraits ReadTraits(MatchEngine& engine, ByteView stream);

/// Whether it is an "HL" template of an old revision, and the settings do not admit those.
bool IsBarredOldHL(const ModuleRecord& module, const TemplateTraits& traits);

/// Whether it is an "H2" template, and the settings do not admit those to index match records.
bool IsBarredH2(const ModuleRecord& module, const TemplateTraits& traits);

/// The fault behind a failed index operation: `unusableData`, unless the call itself failed.
constexpr SearchFault FaultOf(IndexStatus status, SearchFault unusableData) {
  return IsCallFailure(status) ? SearchFault::kCallFailed : unusableData;
}

/// The index of a probe, in a form that `MatchEngine::CompareIndex` reads.
struct ProbeIndex {
  Bytes data;
  int version = 0;
};

/// Takes the index out of a probe, or builds one of `versionToBuild` when it has none. Refuses with
/// `kZelErrorProcessing`.
ProbeIndex MakeProbeIndex(ModuleRecord& module, const SearchFaults& faults, ByteView probe,
                          int versionToBuild);

}  // namespace kel
