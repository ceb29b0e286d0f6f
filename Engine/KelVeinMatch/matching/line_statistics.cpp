#include "matching/line_statistics.h"

#include <algorithm>
#include <tuple>

#include "platform/allocators.h"

namespace kel {
namespace {

constexpr size_t kLeadingLines = 5;

struct LineMean {
  size_t line = 0;
  uint32_t count = 0;
  double mean = 0;
};

/// The first `count` lines, closest first.
EngineVector<LineMean> SortLeadersByMean(std::span<const LineMean> lines, size_t count) {
  EngineVector<LineMean> leaders(lines.begin(), lines.begin() + std::min(count, lines.size()));
  std::ranges::sort(leaders, {}, [](const LineMean& l) { return std::tie(l.mean, l.line); });
  return leaders;
}

double CalcMeanSum(std::span<const LineMean> lines, int defaultMean) {
  const auto leaders = SortLeadersByMean(lines, kLeadingLines);
  const auto mean = [&](size_t rank) { return rank < leaders.size() ? leaders[rank].mean : defaultMean; };
  return mean(0) + mean(1);
}

/// Of the means of the closest two fifths of the lines, chosen among the first three fifths.
double CalcVariance(std::span<const LineMean> lines, int defaultMean) {
  const size_t taken = 2 * lines.size() / 5;
  const int defaultVariance = defaultMean * defaultMean / 2;
  if (taken < 2) return defaultVariance;
  const auto leaders = SortLeadersByMean(lines, 3 * lines.size() / 5);
  double sum = 0;
  double sumOfSquares = 0;
  for (const LineMean& line : std::span(leaders).first(taken)) {
    sum += line.mean;
    sumOfSquares += line.mean * line.mean;
  }
  const auto k = static_cast<double>(taken);
  return (k * sumOfSquares - sum * sum) / (k * (k - 1));
}

}  // namespace

LineStatistics CalcLineStatistics(std::span<const Tally> lines, int defaultMean) {
  EngineVector<LineMean> means(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto [count, sum] = lines[i];
    means[i] = {i, count, count == 0 ? defaultMean : static_cast<double>(sum) / count};
  }
  std::ranges::sort(means, std::greater(), [](const LineMean& l) { return std::tie(l.count, l.line); });
  return {CalcMeanSum(means, defaultMean), CalcVariance(means, defaultMean)};
}

}  // namespace kel
