/*
 * Keeps the process log and the match log of a run and sends them to the host. A nonzero first tag
 * letter marks a log as due at the end of the run, and sending clears it so that the same content
 * does not go out twice. The history fills from the front, with historyIndex_ at the newest entry
 * and -1 while there is none.
 */
#include "module/operation_logs.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <iterator>
#include <utility>

#include "checks/check_log.h"

namespace kel {
namespace {

constexpr HistoryEntry kUnusedEntry{.bestCapture = kZelNoBestCapture};
constexpr int kLastEntry = kZelHistoryLength - 1;

/// The `ProcessLog` and the index-only `MatchLog` begin alike.
template <typename Head>
void Stamp(Head& head) {
  constexpr uint8_t kLayout = 2;
  kEngineVersionText.copy(head.engineVersion, sizeof head.engineVersion);
  head.revision[0] = '0';
  head.revision[1] = 'F';
  head.layout = kLayout;
  head.startTime = static_cast<uint32_t>(std::time(nullptr));
}

template <typename Log>
void Empty(Log& log) {
  std::memset(&log, 0, sizeof log);
  log.size = sizeof log;
}

}  // namespace

void OperationLogs::Reset() {
  Empty(process);
  Stamp(process);
  // Must follow Empty, whose zeros would wipe out the kZelNoBestCapture mark of the unused
  // entries.
  ClearHistory();
  Empty(match);
  delivered_ = false;
}

void OperationLogs::ResetForIndexMatch() {
  Empty(match);
  SetTag(match, LogTag::kIndexMatch);
  Stamp(match.indexMatch);
}

void OperationLogs::ClearHistory() {
  std::ranges::fill(process.history, kUnusedEntry);
  process.captureCount = 0;
  historyIndex_ = -1;
}

HistoryEntry& OperationLogs::OpenHistoryEntry() {
  process.captureCount = Clip<uint16_t>(process.captureCount + 1);
  if (historyIndex_ < kLastEntry) {
    ++historyIndex_;
  } else {
    // The index stays on the last place while the entries move down by one, and the freed place is
    // reset below. The capture count goes on rising, so it can exceed the number of entries held.
    std::shift_left(std::begin(process.history), std::end(process.history), 1);
  }
  return CurrentEntry() = kUnusedEntry;
}

HistoryEntry& OperationLogs::CurrentEntry() {
  return historyIndex_ >= 0 ? process.history[historyIndex_] : unlogged_;
}

void OperationLogs::SetCheckFlag(uint8_t bit, bool flagged) {
  kel::SetCheckFlag(CurrentEntry(), bit, flagged);
}

bool OperationLogs::RecordSegmentCount(int32_t count, uint32_t limit) {
  // Compares by value despite the mixed signs: with a limit of 110, a count of 110 passes, 111 is
  // flagged and -1 passes, where a plain comparison would turn -1 into a huge number.
  const bool flagged = std::cmp_greater(count, limit);
  process.segmentLimit = Clip<uint16_t>(limit);
  process.segmentCount = Clip<int16_t>(count);
  SetCheckFlag(kZelCheckSegmentCount, flagged);
  return flagged;
}

void OperationLogs::DeliverAtEnd(const HostLink& host) {
  if (host.callback == nullptr) return;
  if (process.tag[0] != 0) {
    host.SendLog(process);
    process.tag[0] = 0;
    if (match.tag[0] != 0) host.SendLog(match);
  }
  match.tag[0] = 0;
}

void OperationLogs::DeliverLogs(const HostLink& host) {
  if (host.callback == nullptr) return;
  // The first delivery after Reset sends the tag as it stands. Later ones must put the first
  // letter back, since the previous delivery cleared it; the second letter was never touched.
  if (std::exchange(delivered_, true)) process.tag[0] = 'V';
  host.SendLog(process);
  process.tag[0] = 0;
  ClearHistory();

  match.tag[0] = 'V';
  host.SendLog(match);
  match.tag[0] = 0;
}

}  // namespace kel
