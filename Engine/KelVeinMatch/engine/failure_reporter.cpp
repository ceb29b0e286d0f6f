/*
 * Turns failures inside the engine into records for the companion library. `Report` sends the
 * cause collected in `error_` and empties it for the next operation, while `ReportIndexError`
 * translates a status through a table and leaves `error_` alone.
 */
#include "engine/failure_reporter.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/companion.h"

namespace kel {
namespace {

constexpr uint32_t kEngineOrigin = 1;
constexpr uint32_t kEngineCodeMark = 0x48410000;

struct IndexReport {
  int status;
  uint32_t code;
  uint32_t detail;
};

constexpr std::array<IndexReport, 6> kIndexReports = {{{-10, kLlcErrorInternal, 0x314E0004},
                                                       {-3, kLlcErrorInternal, 0x314E0003},
                                                       {-2, kLlcErrorMemory, 0x314E0002},
                                                       {-1, kLlcErrorInternal, 0x314E0001},
                                                       {1, kLlcErrorData, 0x314E0011},
                                                       {2, kLlcErrorData, 0x314E0012}}};
constexpr IndexReport kOtherIndexReport = {0, kLlcErrorInternal, 0x314E00FF};

constexpr uint32_t JoinWords(uint16_t high, uint16_t low) { return uint32_t{high} << 16 | low; }

}  // namespace

Failure FailureReporter::FailAsOutOfMemory() {
  // Only sets a mark, which the next `Report` uses up.
  reportAsOutOfMemory_ = true;
  return kFailed;
}

void FailureReporter::Report(Operation operation, std::source_location where) {
  const auto number = static_cast<uint16_t>(operation);
  const auto line = static_cast<uint16_t>(where.line());
  // Ensures that there is a cause to send even when no step has recorded one.
  SetFirstError(kFacadeFile, line, ErrorCode::kStepFailed, 0, error_);
  const ErrorRecord cause = TakeFirstError(error_);
  // The mark is exchanged before the code is tested; the other way round, a cause of
  // `kOutOfMemory` would skip the exchange and leave the mark for a later, unrelated failure.
  const bool outOfMemory =
      std::exchange(reportAsOutOfMemory_, false) || cause.code == ErrorCode::kOutOfMemory;

  LLCError_SetErrorInfo(companionHandle_, kLlcLevelError, outOfMemory ? kLlcErrorMemory : kLlcErrorInternal,
                        kLlcCategoryEngine, kEngineOrigin, number, line,
                        static_cast<uint32_t>(cause.code) | kEngineCodeMark, JoinWords(number, line),
                        JoinWords(static_cast<uint16_t>(cause.file), cause.line), cause.extra);
}

Failure FailureReporter::ReportIndexError(Operation operation, int status, std::source_location where) {
  const auto known = std::ranges::find(kIndexReports, status, &IndexReport::status);
  // A status outside the table, such as -5, gets the general report with detail 0x314E00FF.
  const IndexReport& report = known != kIndexReports.end() ? *known : kOtherIndexReport;
  LLCError_SetErrorInfo(companionHandle_, kLlcLevelError, report.code, kLlcCategoryEngine, kEngineOrigin,
                        static_cast<uint16_t>(operation), static_cast<uint16_t>(where.line()), report.detail,
                        0, 0, 0);
  return kFailed;
}

}  // namespace kel
