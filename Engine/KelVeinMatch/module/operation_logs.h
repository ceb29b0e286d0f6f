// The two logs of a process run, and how values are fitted into their fields.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "module/host_link.h"
#include "zel_logs.h"

namespace kel {

/// Every engine is given this text, and the logs show its first `kZelVersionTextLength` characters.
inline constexpr std::string_view kEngineVersionText = "V30L00-113    ";

/// The value, or the nearer bound of the field's type.
template <std::integral Field, std::integral Value>
constexpr Field Clip(Value value) {
  if (std::in_range<Field>(value)) return static_cast<Field>(value);
  return std::cmp_less(value, 0) ? std::numeric_limits<Field>::min() : std::numeric_limits<Field>::max();
}

/// The nearest float; beyond their range, the largest of that sign.
constexpr float ClampToFloat(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  return static_cast<float>(std::clamp(value, -kLargest, kLargest));
}

/// The second letter of a log's tag; the first is 'V'.
enum class LogTag : char {
  kProcess = 'P',
  kEnrolment = 'R',
  kVerification = 'M',
  kIdentification = 'I',
  kIndexMatch = 'S',
};

/// A log with a tag counts as written to, and is delivered at the end of the run.
template <typename Log>
void SetTag(Log& log, LogTag tag) {
  log.tag[0] = 'V';
  log.tag[1] = static_cast<char>(tag);
}

class OperationLogs {
 public:
  ProcessLog process{};
  MatchLog match{};

  /// Empties both logs and stamps the `ProcessLog`. Neither has a tag afterwards.
  void Reset();

  /// Empties the `MatchLog` and gives it the head of an index-only identification.
  void ResetForIndexMatch();

  /// Counts a capture and opens its entry; a full history loses its oldest.
  HistoryEntry& OpenHistoryEntry();

  /// The entry of the last rated capture. While there is none, an entry outside the log, so that writers need
  /// not ask.
  HistoryEntry& CurrentEntry();

  /// Sets or clears one `kZelCheck` bit of the current entry.
  void SetCheckFlag(uint32_t bit, bool flagged);

  /// Records the check on the number of vein segments; true when it flags the capture.
  bool RecordSegmentCount(int32_t count, uint32_t limit);

  /// At the end of a run: sends the logs that have a tag, and withdraws the tags. The `MatchLog` never goes
  /// alone.
  void DeliverAtEnd(const HostLink& host);

  /// In the middle of a run: sends both logs whatever they hold, and starts the history afresh.
  void DeliverLogs(const HostLink& host);

 private:
  void ClearHistory();

  int historyIndex_ = -1;
  bool delivered_ = false;  ///< Whether `DeliverLogs` has run since `Reset`.
  HistoryEntry unlogged_{};
};

}  // namespace kel
