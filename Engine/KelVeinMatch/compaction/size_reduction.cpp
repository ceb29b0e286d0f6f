/*
 * Searches for the finest encoding of a template that fits a size limit. The template is decoded
 * once; `SearchTries` then encodes it again and again with growing tolerance, and a callback
 * judges each try: a result or a failure ends the search, while nothing means a coarser try.
 * Records are judged by a plain byte budget, joined captures by `FitLimits`, which may also pack
 * them.
 */
#include "compaction/size_reduction.h"

#include <algorithm>
#include <array>
#include <utility>

#include "compaction/aligning_coder.h"
#include "compaction/compact_form_a.h"
#include "template/extension_page.h"
#include "template/flag_word.h"
#include "template/page_walker.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kRecordFile{12};
constexpr SourceFile kCompactFile{68};

struct Level {
  int level;        ///< In pixels: the reach of end linking and of the difference coder.
  int largestStep;  ///< The vein tolerance runs up to this many `kToleranceStep`.
  bool linksEnds;
};

// Multiplied by `kToleranceStep`, the largest tolerances are 1, 1.5, 2, 3 and 5. The finest search
// can thus take 32 + 48 + 64 + 96 + 160 = 400 encodings, the coarsest at most 3.
constexpr std::array<Level, 5> kLevels{
    {{2, 32, false}, {3, 48, false}, {4, 64, true}, {5, 96, true}, {6, 160, true}}};
constexpr double kToleranceStep = 0.03125;

/// Encodes the pages ever more coarsely until `accept(Bytes)` makes a result of one try, or fails.
template <typename Result, typename Accept>
Outcome<Result> SearchTries(const PageList& original, VeinKind kind, TemplateFormat format,
                            ReductionSearch search, Accept accept, ErrorRecord& error) {
  const bool coarsest = search == ReductionSearch::kCoarsest;
  for (const Level& level : kLevels) {
    if (coarsest && !level.linksEnds) continue;
    // Every level starts again from the untouched pages, because linking changes them and must not
    // build on the linking of an earlier level.
    PageList pages = original;
    if (level.linksEnds) {
      const auto linked = LinkPageListSegmentEnds(level.level, pages, error);
      if (!linked) return kFailed;
      // With no lines left the whole search ends, without a try at the higher levels.
      if (*linked == LinkResult::kNothingLeft) return kNothing;
    }

    // One coder serves all steps of a level and is replaced at the next.
    AligningCoder coder;
    // The coarsest search starts at the last step and so makes a single try per level. The finest
    // one starts each level at 0.03125 again, so its tolerance drops back when the level rises.
    for (int step = coarsest ? level.largestStep : 1; step <= level.largestStep; ++step) {
      const PageEncodeOptions options{.veinTolerance = step * kToleranceStep, .level = level.level};
      auto encoded = EncodeTemplate(pages, {kind, format, options, &coder}, error);
      if (!encoded) return kFailed;
      Outcome<Result> result = accept(std::move(encoded->bytes));
      if (result || result.Failed()) return result;
    }
  }
  return kNothing;
}

/// Brings the flag word up to this library's revision, and leaves one capture information for all captures.
Status JoinCaptures(PageList& pages, ErrorRecord& error) {
  // Read before anything changes. All bits outside the revision mask are carried over.
  const auto word = GetLinePageDnum(pages);
  if (!word) return Fail(kCompactFile, ErrorCode::kStepFailed, error);
  RemoveDuplicateExtensions(pages, ExtensionId::kCaptureInfo);
  return SetLinePageDnum(static_cast<uint16_t>((*word & ~kFlagWordRevisionMask) | kFlagWordRevision), pages,
                         error);
}

/// The stored form of one try; nothing when it is too large.
Outcome<CompactedTemplate> FitLimits(Bytes plain, const CompactOptions& options, ErrorRecord& error) {
  const bool mayPack = (options.flagByte & kFlagBytePacked) != 0;
  // A failure, not nothing, so the search stops at its first try instead of running through all
  // levels.
  if (mayPack && options.secondLimit == 0) return Fail(kCompactFile, ErrorCode::kNotPossible, error);
  if (options.firstLimit >= 1 && std::ssize(plain) > options.firstLimit) return kNothing;

  // A single capture under a mask that was never placed stays a chain code, which has no flag byte.
  const auto firstPage = PageWalker(plain).Next();
  const bool hasFlagByte = firstPage && firstPage->type == PageType::kVariant;
  // Packing is a last resort: with a second limit of 500, a plain form of 480 bytes is stored as
  // it is, and one of 620 is packed and must then come to 500 or less.
  const bool mustPack = mayPack && plain.size() > options.secondLimit;
  if (mustPack && !hasFlagByte) return kNothing;

  auto stored = mustPack ? PackPageStreamA(plain, error) : plain;
  if (!stored) return kFailed;
  if (mustPack && stored->size() > options.secondLimit) return kNothing;
  // Written after packing and at the same offset in both forms. Option bits other than
  // `kFlagBytePacked` are stored either way: 5 stays 5 when packed and becomes 4 when not. `plain`
  // is left without them.
  if (hasFlagByte) {
    (*stored)[kFlagByteOffset] =
        static_cast<uint8_t>(mustPack ? options.flagByte : options.flagByte & ~kFlagBytePacked);
  }
  return CompactedTemplate{std::move(*stored), std::move(plain)};
}

}  // namespace

Outcome<Bytes> ReduceRecordToSize(ByteView stream, int budget, ReductionSearch search, TemplateFormat format,
                                  ErrorRecord& error) {
  const StageScope stage(kRecordFile, error);
  const auto pages = DecodeTemplate(stream, error);
  if (!pages) return pages.Reason();
  const auto accept = [&](Bytes reduced) -> Outcome<Bytes> {
    if (std::ssize(reduced) > budget) return kNothing;
    return reduced;
  };
  return SearchTries<Bytes>(*pages, VeinKind::kVector, format, search, accept, error);
}

Outcome<EngineVector<Bytes>> ReduceRecordsToSize(std::span<const ByteView> streams, int budget,
                                                 ReductionSearch search, TemplateFormat format,
                                                 ErrorRecord& error) {
  const StageScope stage(kRecordFile, error);
  if (streams.empty() || budget < 1) return Fail(kRecordFile, ErrorCode::kInvalidArgument, error);
  EngineVector<Bytes> results;
  for (const ByteView stream : streams) {
    // With 1000 bytes for three templates the first may take 333. If it needs 300, the second may
    // take 700 / 2 = 350, and so on; what one saves goes to those after it. A single template that
    // does not fit ends the call without results.
    const int share = budget / static_cast<int>(streams.size() - results.size());
    auto reduced = ReduceRecordToSize(stream, share, search, format, error);
    if (!reduced) return reduced.Reason();
    budget -= static_cast<int>(reduced->size());
    results.push_back(std::move(*reduced));
  }
  return results;
}

Outcome<CompactedTemplate> ReduceTemplateSize(std::span<const ByteView> streams,
                                              const CompactOptions& options, TemplateFormat format,
                                              ErrorRecord& error) {
  const StageScope stage(kCompactFile, error);
  if (streams.empty()) return Fail(kCompactFile, ErrorCode::kInvalidArgument, error);
  auto pages = DecodeTemplate(streams, error);
  if (!pages) return pages.Reason();
  if (!JoinCaptures(*pages, error)) return kFailed;
  const auto accept = [&](Bytes plain) { return FitLimits(std::move(plain), options, error); };
  return SearchTries<CompactedTemplate>(*pages, VeinKind::kVariant, format, options.search, accept, error);
}

}  // namespace kel
