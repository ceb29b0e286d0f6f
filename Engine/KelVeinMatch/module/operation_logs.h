// The two logs of a process run.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/clipping.h"
#include "module/host_link.h"
#include "zel_logs.h"

namespace kel {

/// Every engine is given this text, and the logs show its first `kZelVersionTextLength` characters.
inline constexpr std::string_view kEngineVersionText = "V30L00-113    ";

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
  void SetCheckFlag(uint8_t bit, bool flagged);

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
