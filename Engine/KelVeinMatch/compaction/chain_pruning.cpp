/*
 * Ranks chains by a score and removes the lowest ones that hang loose, up to a limit. A grid of
 * chain ends, built before anything is removed, tells which ends meet; its counts are not updated,
 * so removing a chain does not loosen its neighbours within the same run. The record function
 * wraps this between decoding and encoding a whole template.
 */
#include "compaction/chain_pruning.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric.h"
#include "imaging/bucket_grid.h"
#include "template/outline_image.h"
#include "template/template_codec.h"

namespace kel {
namespace {

constexpr SourceFile kFile{167};
constexpr SourceFile kRecordFile{12};

constexpr int kMinPruneLimit = 2;

double Distance(Point a, PixelPosition b) {
  return std::sqrt(Square<double>(a.x - b.x) + Square<double>(a.y - b.y));
}

/// The distance between the ends, over the sum of their distances from the centre.
double ChainScore(const Segment& chain, PixelPosition centre) {
  if (chain.point.empty()) return 0;
  const Point first = chain.point.front();
  const Point last = chain.point.back();
  const double remoteness = Distance(first, centre) + Distance(last, centre);
  // By the triangle inequality the score is at most 1. With the centre at (50, 50), ends at (20,
  // 50) and (80, 50) give 60 / 60 = 1, ends at (50, 10) and (50, 20) give 10 / 70 = 0.14, and a
  // closed loop gives 0. The test avoids 0 / 0 when both ends lie on the centre.
  return remoteness > 0 ? Distance(first, {last.x, last.y}) / remoteness : 0;
}

/// Scores with their chains' indices, ascending.
EngineVector<std::pair<double, size_t>> RankChains(const SegmentList& chains) {
  // Half the width serves for both coordinates.
  const PixelPosition centre{chains.size.width / 2, chains.size.width / 2};
  EngineVector<std::pair<double, size_t>> ranking;
  for (const Segment& chain : chains.segment) ranking.emplace_back(ChainScore(chain, centre), ranking.size());
  // Equal scores fall back to the index, which keeps the order reproducible.
  std::ranges::sort(ranking);
  return ranking;
}

std::optional<BucketGrid> BuildEndGrid(int cellSide, const SegmentList& chains, ErrorRecord& error) {
  auto grid = CreateBucketGrid(chains.size, {cellSide, cellSide}, error);
  if (!grid) return kFailed;
  for (int index = 0; const Segment& chain : chains.segment) {
    if (chain.point.size() >= 2) {
      grid->InsertBucketPoint({chain.point.front(), index, 0});
      grid->InsertBucketPoint({chain.point.back(), index, static_cast<int>(chain.point.size() - 1)});
    }
    // Counts the chains left out of the grid too, so that an index still names its place in the
    // list.
    ++index;
  }
  return grid;
}

/// One end is free and the other meets at most one chain, or an end is not in the grid at all.
bool IsLoose(const Segment& chain, const BucketGrid& ends) {
  if (chain.point.empty()) return true;
  const int atFirst = ends.CountBucketPoints(chain.point.front(), BucketMetric::kChessboard, 0);
  const int atLast = ends.CountBucketPoints(chain.point.back(), BucketMetric::kChessboard, 0);
  const int fewer = std::min(atFirst, atLast);
  // Each end in the grid counts itself, so 1 means free and 2 means one neighbour. Counts of 1 and
  // 2 are loose; 1 and 3, a spur on a junction, are not, nor is a closed loop with 2 and 2.
  return fewer == 0 || (fewer == 1 && std::max(atFirst, atLast) <= 2);
}

void PruneChains(int limit, const BucketGrid& ends, SegmentList& chains) {
  EngineVector<Segment> kept;
  kept.reserve(chains.segment.size());
  for (int removed = 0; const auto& [score, index] : RankChains(chains)) {
    if (removed < limit && IsLoose(chains.segment[index], ends)) {
      ++removed;
    } else {
      // Survivors are stored in order of score, so the list is rearranged even when nothing is
      // removed.
      kept.push_back(std::move(chains.segment[index]));
    }
  }
  chains.segment = std::move(kept);
}

}  // namespace

Status PruneChainList(int limit, SegmentList& chains, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (limit < 0) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  if (limit < kMinPruneLimit || chains.segment.empty()) return kOk;
  if (!IsPlausibleImageSize(chains.size)) return Fail(kFile, ErrorCode::kNotPossible, error);
  // The limit is capped before it is doubled, so a huge one cannot overflow.
  const auto ends = BuildEndGrid(2 * std::min(limit, kMaxTemplateImageSide), chains, error);
  if (!ends) return kFailed;
  PruneChains(limit, *ends, chains);
  return kOk;
}

Status SortAndPruneChains(int limit, PageList& pages, ErrorRecord& error) {
  if (limit < 0) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  for (TemplatePage& page : pages) {
    if (GetPageType(page) != PageType::kChainCode) continue;
    // A failure here leaves the pages before this one already pruned.
    if (!PruneChainList(limit, std::get<VeinPage>(page).lines, error)) return kFailed;
  }
  return kOk;
}

Outcome<Bytes> PruneChainRecord(ByteView stream, int limit, TemplateFormat format, ErrorRecord& error) {
  const StageScope stage(kRecordFile, error);
  auto pages = DecodeTemplate(stream, error);
  // Hands on why there are no pages, so that data that is no template stays distinct from a
  // failure.
  if (!pages) return pages.Reason();
  if (!SortAndPruneChains(limit, *pages, error)) return kFailed;
  auto pruned = EncodeTemplate(std::move(*pages), {.kind = VeinKind::kChainCode, .format = format}, error);
  if (!pruned) return kFailed;
  return std::move(pruned->bytes);
}

}  // namespace kel
