// Any bytes as a template or an index record: the index code answers with a status.
#include <array>
#include <cstdlib>

#include "index/coded_index.h"
#include "index/index_features.h"
#include "index/index_matching.h"
#include "index/index_plots.h"
#include "index/index_record.h"

namespace {

void ReadIndex(kel::ByteView stream) {
  const std::array streams{stream, stream};
  const auto distances = kel::MatchIndex(streams, stream, kel::kReweightedIndexVersion);
  for (const kel::BlockDistance& block : *distances) {
    if (block.spread > 1) std::abort();  // An index equals itself.
  }
  static_cast<void>(kel::MatchCodedIndex(streams, stream));
  static_cast<void>(kel::ExtractIndexRecordsSameVersion(streams));
  static_cast<void>(kel::ParseIndexData(stream));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kel::ByteView input(data, size);
  ReadIndex(input);

  // As the body of an index page, short inputs reach the block readers too.
  constexpr std::array<uint8_t, 2> kTag{'H', 'M'};
  if (const auto record = kel::AppendIndexPage(kTag, input, kel::kFullIndexPageLength)) ReadIndex(*record);

  kel::ErrorRecord error;
  if (const auto indexed = kel::AppendIndexToTemplate(input, kel::kReweightedIndexVersion, error)) {
    ReadIndex(*indexed);
  }
  return 0;
}
