// What each image check leaves in the process log and in the history entry of its capture.
#pragma once

#include <cstdint>

#include "checks/centre_score_check.h"
#include "checks/diff_ratio_check.h"
#include "checks/moment_check.h"
#include "checks/ratio_check.h"
#include "checks/ring_check.h"
#include "checks/spectrum_check.h"
#include "zel_logs.h"

namespace kel {

/// Sets or clears one `kZelCheck` bit of the entry's check flags.
void SetCheckFlag(HistoryEntry& entry, uint8_t bit, bool flagged);

/// Each writes the check's measurements, its thresholds and its flag bit, and nothing else.
/// @{
void LogRingCheck(const RingCheckResult& result, const RingCheckParams& params, ProcessLog& log,
                  HistoryEntry& entry);
void LogCentreScore(const CentreScoreResult& result, const AreaRatioParams& params, ProcessLog& log,
                    HistoryEntry& entry);
void LogMomentCheck(const MomentCheckResult& result, const MomentCheckParams& params, ProcessLog& log,
                    HistoryEntry& entry);
void LogSpectrumCheck(const SpectrumCheckResult& result, ProcessLog& log, HistoryEntry& entry);
void LogDiffRatio(const DiffRatioResult& result, double distance, HistoryEntry& entry);
/// @}

/// Writes what the latest `CheckIntensityRatio` measured. Its flag bit stands for the over-ratio share alone.
void LogRatioCheck(const RatioCheckResults& results, const RatioCheckParams& params, ProcessLog& log,
                   HistoryEntry& entry);

}  // namespace kel
