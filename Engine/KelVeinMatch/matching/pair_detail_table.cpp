#include "matching/pair_detail_table.h"

#include "imaging/grey_levels.h"

namespace kel {
namespace {

constexpr SourceFile kFile{75};
constexpr int kChannels = 3;

DetailImage Blank(Size size) { return {size, kChannels, Bytes(size.Area() * kChannels, kMaxGrey)}; }

PairDetailEntry MakeEntry(Size a, Size b, int mode) {
  DetailImage byMode;
  if (mode == 0 || mode == 1) byMode = Blank(mode == 0 ? a : b);
  return {Blank(a), Blank(b), Blank(a), Blank(b), std::move(byMode), Blank(a),
          Blank(b), Blank(a), Blank(a), Blank(b), Blank(b)};
}

}  // namespace

Status BuildPairDetailTable(std::span<const MatchRecord> first, std::span<const MatchRecord> second,
                            PairDetailTable& table, int mode, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  FreePairDetailTable(table);
  if (first.empty() || second.empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  table.rows = static_cast<int>(first.size());
  table.columns = static_cast<int>(second.size());
  EngineVector<PairDetailEntry> entries;
  for (const MatchRecord& a : first) {
    for (const MatchRecord& b : second) entries.push_back(MakeEntry(a.size, b.size, mode));
  }
  table.entries = std::move(entries);
  return kOk;
}

void FreePairDetailTable(PairDetailTable& table) { table.entries = EngineVector<PairDetailEntry>(); }

}  // namespace kel
