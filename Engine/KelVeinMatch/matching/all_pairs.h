// Comparing two templates: every record of the first (reference) against every record of the second (input).
//
// Each driver improves on `result`, which the caller starts with `InitMatchResult`; of equal distances the
// earlier pair wins. When no pair beats the initial distance the driver still succeeds and both indices stay
// -1. An empty array is code 2. `details` may be null; a table is rebuilt when enabled and freed when not.
#pragma once

#include <span>

#include "base/bytes.h"
#include "base/error_record.h"
#include "matching/match_params.h"
#include "matching/match_record.h"
#include "matching/match_result.h"
#include "matching/pair_detail_table.h"

namespace kel {

/// Runs the rigid matcher on every pair. A pair that cannot be matched is skipped.
Status MatchAllRecordPairs(std::span<const MatchRecord> first, std::span<const MatchRecord> second,
                           MatchResult& result, const MatchParams& params, PairDetailTable* details,
                           ErrorRecord& error);

/// Runs the rigid matcher on every pair and, as long as a pair looks promising, the denser rigid matcher and
/// the key-point stage. A pair that cannot be matched fails the call.
Status MatchAllRecordPairsTwoStage(std::span<const MatchRecord> first, std::span<const MatchRecord> second,
                                   MatchResult& result, const MatchParams& params, PairDetailTable* details,
                                   ErrorRecord& error);

/// Runs the hypothesis matcher that suits the two format tags on every pair, and notes which in
/// `params.chosenMatcher`. A pair that cannot be matched is skipped.
Status MatchAllRecordPairsByFormat(std::span<const MatchRecord> first, std::span<const MatchRecord> second,
                                   MatchResult& result, MatchParams& params, PairDetailTable* details,
                                   ErrorRecord& error);

/// Decodes two serialised templates and compares them with `MatchAllRecordPairsByFormat`.
Status MatchSerialisedTemplates(ByteView first, ByteView second, MatchResult& result, MatchParams& params,
                                ErrorRecord& error);

}  // namespace kel
