/*
 * Appends, compares, reads, weighs and plots the 1:N index of templates, and turns the statuses of
 * the index code into reports. Work on templates runs inside RunGuarded, which lets no standard
 * exception through. RunReportingAny then reports every bad status and gives an empty optional,
 * while RunReportingCallFailure reports call failures alone and hands the whole result on.
 * Appending takes two steps, adding the index and then announcing it in the template, and a
 * failure in either drops the new copy. Scored comparisons use the weights that
 * SetEngineIndexWeights keeps in the engine.
 */
#include <utility>

#include "engine/match_engine.h"
#include "index/index_features.h"
#include "index/template_veins.h"
#include "template/page_stream.h"

namespace kel {
namespace {

// These bits are added to the word with an OR, so whatever else the flag word says is kept.
constexpr uint16_t kIndexedBits = kFlagWordNewStyle | kFlagWordHasIndex;

/// Runs `body(ErrorRecord&)`, which returns an `IndexResult`, and turns memory exhaustion into a status.
template <typename Body>
auto RunGuarded(FailureReporter& reporter, Body body) -> std::invoke_result_t<Body, ErrorRecord&> {
  // The extra optional separates two kinds of failure: a bad status returned by the body still
  // fills it, and it is empty only when the reporter has caught an exception. Without it the
  // reporter would see a bad status as its own failure.
  auto result = reporter.RunUnreported([&](ErrorRecord& error) { return std::optional(body(error)); });
  // Any standard exception ends here, not just std::bad_alloc, so the caller sees the same status
  // for all of them.
  if (!result) return IndexStatus::kOutOfMemory;
  return std::move(*result);
}

/// For operations that hand a positive status on to their caller.
template <typename Body>
auto RunReportingCallFailure(FailureReporter& reporter, Operation operation, Body body,
                             std::source_location where = std::source_location::current()) {
  auto result = RunGuarded(reporter, body);
  if (IsCallFailure(result.GetStatus())) {
    // The returned Failure is dropped because the result already carries the status to the caller.
    static_cast<void>(reporter.ReportIndexError(operation, static_cast<int>(result.GetStatus()), where));
  }
  return result;
}

/// For operations to which every status is a failure.
template <typename T, typename Body>
std::optional<T> RunReportingAny(FailureReporter& reporter, Operation operation, Body body,
                                 std::source_location where = std::source_location::current()) {
  IndexResult<T> result = RunGuarded(reporter, body);
  // The Failure turns into an empty optional, so the status itself survives only in the report.
  if (!result) return reporter.ReportIndexError(operation, static_cast<int>(result.GetStatus()), where);
  return std::move(*result);
}

/// The flag word, with the answer of the in-place reader as the status when there is none.
IndexResult<uint16_t> ReadFlagWord(ByteView stream, ErrorRecord& error) {
  const auto flagWord = GetTemplateBlockField(stream, error);
  // Two different failures: no answer at all counts as an invalid argument, while an answer other
  // than kDone keeps its number and becomes the status.
  if (!flagWord) return IndexStatus::kInvalidArgument;
  if (flagWord->result != StreamResult::kDone) return static_cast<IndexStatus>(flagWord->result);
  return flagWord->word;
}

/// Makes templates that have just gained an index page say so, and puts that page last.
IndexStatus AnnounceIndex(std::span<Bytes> streams, std::optional<int> stampedType, ErrorRecord& error) {
  // The word of the first template serves for all, so the span must not be empty.
  const auto word = ReadFlagWord(streams.front(), error);
  if (!word) return word.GetStatus();
  for (const MutableByteView stream : streams) {
    // The streams are changed in place, one at a time, so a failure can leave earlier ones already
    // altered. The callers in this file then return the status and discard their copies.
    const auto written = SetTemplateBlockField({&stream, 1}, *word | kIndexedBits, error);
    if (written && *written != StreamResult::kDone) return static_cast<IndexStatus>(*written);
    // The terms run in this order and stop at the first failure: the flag word must have been
    // written before the pages are moved, and the capture information is stamped last, and only
    // when a type is given.
    if (!written || !MoveExtensionsLast(stream, error) ||
        (stampedType && !SetCaptureInfo(stream, CaptureInfoField::kIndexType, *stampedType, error))) {
      return IndexStatus::kInvalidArgument;
    }
  }
  return IndexStatus::kSuccess;
}

IndexResult<Bytes> AppendAndAnnounce(ByteView stream, int indexType, std::optional<int> stampedType,
                                     ErrorRecord& error) {
  // Zero and negative types are refused before anything is copied. An upper limit is not checked
  // here.
  if (indexType <= 0) return IndexStatus::kInvalidArgument;
  auto indexed = AppendIndexToTemplate(stream, indexType, error);
  // Returning the failed result itself passes its status on unchanged.
  if (!indexed) return indexed;
  const IndexStatus status = AnnounceIndex({&*indexed, 1}, stampedType, error);
  if (status != IndexStatus::kSuccess) return status;
  return indexed;
}

IndexResult<IndexComparison> Score(const IndexResult<IndexDistances>& distances, const IndexWeights& weights,
                                   int version) {
  // A failed match keeps its own status and is never scored, so callers can pass the match result
  // straight in.
  if (!distances) return distances.GetStatus();
  const auto score = CombineIndexScores(*distances, weights, version);
  if (!score) return score.GetStatus();
  return IndexComparison{*distances, *score};
}

// Data without a format tag is kAbsent, which is a failure, whereas a known format that cannot
// carry an index answers 0. The flag word is read only after the format has been found to fit. It
// must be of the two-stage kind and have the index bit, or the answer is again 0 and the index
// itself is not read.
IndexResult<int> ReadVersionIfEligible(ByteView stream, ErrorRecord& error) {
  const auto tag = ReadTemplateFormatTag(stream);
  if (!tag) return IndexStatus::kAbsent;
  if (!IsIndexedFormat(*tag)) return 0;
  const auto word = ReadFlagWord(stream, error);
  if (!word) return word.GetStatus();
  return IsTwoStageFlagWord(*word) && (*word & kFlagWordHasIndex) != 0 ? ReadIndexVersion(stream) : 0;
}

IndexResult<IndexPlots> ParseAndPlot(PlotMode mode, std::span<const ByteView> enrolled, ByteView input) {
  // This mode never looks at the enrolled templates, so it comes before the check that there are
  // some.
  if (mode == PlotMode::kInput) {
    const auto data = ParseIndexData(input);
    if (!data) return data.GetStatus();
    return PlotIndexPair({}, *data, mode);
  }
  if (enrolled.empty()) return IndexStatus::kInvalidArgument;
  EngineVector<IndexData> registered;
  // Every enrolled index is parsed, even in kRegistered, which plots only the first. One
  // unreadable template therefore fails the whole plot.
  for (const ByteView stream : enrolled) {
    auto data = ParseIndexData(stream);
    if (!data) return data.GetStatus();
    registered.push_back(std::move(*data));
  }
  if (mode == PlotMode::kRegistered) return PlotIndexPair(registered.front(), {}, mode);

  const auto inputData = ParseIndexData(input);
  if (!inputData) return inputData.GetStatus();
  IndexPlots plots = PlotIndexPair(registered.front(), *inputData, mode);
  // With one enrolled index a mean would add nothing. With three, the pair plots of the first are
  // followed by one more plot, the mean of all three against the input.
  if (registered.size() > 1) {
    auto mean = PlotIndexMean(registered, *inputData);
    if (!mean) return mean.GetStatus();
    plots.push_back(std::move(*mean));
  }
  return plots;
}

}  // namespace

std::optional<Bytes> MatchEngine::AppendIndexBlock(ByteView stream, int indexType) {
  return RunReportingAny<Bytes>(reporter_, Operation::kAppendIndexBlock, [&](ErrorRecord& error) {
    // The type is passed twice: once to choose the index that is built, and once to be stamped
    // into the capture information.
    return AppendAndAnnounce(stream, indexType, indexType, error);
  });
}

std::optional<Bytes> MatchEngine::AppendIndexBlockPlain(ByteView stream) {
  return RunReportingAny<Bytes>(reporter_, Operation::kAppendIndexBlockPlain, [&](ErrorRecord& error) {
    // Without a type to stamp, AnnounceIndex still sets the flag bits and moves the extensions,
    // but leaves the capture information alone.
    return AppendAndAnnounce(stream, kSpectrumIndexVersion, std::nullopt, error);
  });
}

std::optional<EngineVector<Bytes>> MatchEngine::AppendIndexBlocks(std::span<const ByteView> streams,
                                                                  int indexType,
                                                                  const CodedIndexOptions& options) {
  using Streams = EngineVector<Bytes>;
  return RunReportingAny<Streams>(
      reporter_, Operation::kAppendIndexBlocks, [&](ErrorRecord& error) -> IndexResult<Streams> {
        // Both limits are checked before any template is copied, so a refusal costs no work.
        if (!IsIndexVersion(indexType) || streams.size() > kMaxIndexedTemplates) {
          return IndexStatus::kInvalidArgument;
        }
        // The coded index is built by a function of its own, the only one that takes the options;
        // for other types they are ignored.
        auto indexed = indexType == kCodedIndexVersion ? AppendCodedIndexToTemplates(streams, options, error)
                                                       : AppendIndexToTemplates(streams, indexType, error);
        if (!indexed) return indexed;
        const IndexStatus status = AnnounceIndex(*indexed, indexType, error);
        if (status != IndexStatus::kSuccess) return status;
        return indexed;
      });
}

IndexResult<IndexComparison> MatchEngine::CompareIndex(std::span<const ByteView> enrolled, ByteView probe,
                                                       int version) {
  return RunReportingCallFailure(reporter_, Operation::kCompareIndex,
                                 [&](ErrorRecord&) -> IndexResult<IndexComparison> {
                                   // A version of 0 or below is refused before the index code sees
                                   // it. The same version then chooses what is matched and how the
                                   // distances are weighted.
                                   if (version <= 0) return IndexStatus::kInvalidArgument;
                                   return Score(MatchIndex(enrolled, probe, version), indexWeights_, version);
                                 });
}

IndexResult<IndexDistances> MatchEngine::CompareIndexPlain(std::span<const ByteView> enrolled,
                                                           ByteView probe) {
  return RunReportingCallFailure(reporter_, Operation::kCompareIndexPlain, [&](ErrorRecord&) {
    return MatchIndex(enrolled, probe, kSpectrumIndexVersion);
  });
}

IndexResult<IndexComparison> MatchEngine::CompareCodedIndex(std::span<const ByteView> enrolled,
                                                            ByteView probe) {
  return RunReportingCallFailure(reporter_, Operation::kCompareCodedIndex, [&](ErrorRecord&) {
    return Score(MatchCodedIndex(enrolled, probe), indexWeights_, kCodedIndexVersion);
  });
}

std::optional<int> MatchEngine::GetTemplateIndexVersion(ByteView stream, bool checkFormat) {
  return RunReportingAny<int>(reporter_, Operation::kGetTemplateIndexVersion,
                              [&](ErrorRecord& error) -> IndexResult<int> {
                                // Empty data is a reported failure, not the answer 0, so that 0
                                // keeps its meaning of a template without a usable index.
                                if (stream.empty()) return IndexStatus::kInvalidArgument;
                                if (checkFormat) return ReadVersionIfEligible(stream, error);
                                return ReadIndexVersion(stream);
                              });
}

IndexResult<EngineVector<Bytes>> MatchEngine::ExtractIndex(std::span<const ByteView> streams, int version) {
  return RunReportingCallFailure(reporter_, Operation::kExtractIndex,
                                 [&](ErrorRecord&) -> IndexResult<EngineVector<Bytes>> {
                                   if (version <= 0) return IndexStatus::kInvalidArgument;
                                   return ExtractIndexRecords(streams, version);
                                 });
}

IndexResult<IndexRecords> MatchEngine::ExtractIndexSameVersion(std::span<const ByteView> streams) {
  auto records = RunReportingCallFailure(reporter_, Operation::kExtractIndexSameVersion, [&](ErrorRecord&) {
    return ExtractIndexRecordsSameVersion(streams);
  });
  // The report carries the cause; the caller learns only that the call failed.
  if (IsCallFailure(records.GetStatus())) return IndexStatus::kInvalidArgument;
  // Success and the statuses that are no call failure reach the caller unchanged.
  return records;
}

Status MatchEngine::SetEngineIndexWeights(int version, bool clear, std::span<const uint32_t> values) {
  const IndexStatus status = SetIndexWeights(indexWeights_, version, clear, values);
  // Here every status other than kSuccess counts as a failure and is reported, as in
  // RunReportingAny.
  if (status == IndexStatus::kSuccess) return kOk;
  return reporter_.ReportIndexError(Operation::kSetEngineIndexWeights, static_cast<int>(status));
}

std::optional<std::span<const uint32_t>> MatchEngine::GetEngineIndexWeights(int version) {
  if (IsIndexVersion(version)) return GetIndexWeights(indexWeights_, version);
  // A caller may ask for version 0 without causing a report; a negative version, by contrast, is
  // reported as an invalid argument.
  if (version == 0) return kFailed;
  return reporter_.ReportIndexError(Operation::kGetEngineIndexWeights,
                                    static_cast<int>(IndexStatus::kInvalidArgument));
}

std::optional<IndexPlots> MatchEngine::PlotIndexData(PlotMode mode, std::span<const ByteView> enrolled,
                                                     ByteView input) {
  // The mode may come from a plain number, so its range is checked first. This relies on kBoth and
  // kBothAgain staying the first and last enumerators.
  if (mode < PlotMode::kBoth || mode > PlotMode::kBothAgain) return kFailed;
  return RunReportingAny<IndexPlots>(reporter_, Operation::kPlotIndexData,
                                     [&](ErrorRecord&) { return ParseAndPlot(mode, enrolled, input); });
}

IndexResult<Image> MatchEngine::ParseTemplateImageInEngine(ByteView stream) {
  // RunGuarded is used without a reporting wrapper, so a failure shows in the returned status
  // alone.
  return RunGuarded(reporter_, [&](ErrorRecord& error) { return ParseTemplateImage(stream, error); });
}

}  // namespace kel
