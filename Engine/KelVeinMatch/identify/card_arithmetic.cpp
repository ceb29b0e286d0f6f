#include "identify/card_arithmetic.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace kel {
namespace {

/// A sum in a 16-bit register whose top bit is carried into a counter after every addition.
class CarriedSum {
 public:
  void Add(int term) {
    partial_ = static_cast<uint16_t>(partial_ + term);
    if (partial_ < kCarry) return;
    partial_ -= kCarry;
    ++carries_;
  }

  int32_t Value() const { return carries_ * kCarry + partial_; }

 private:
  static constexpr uint16_t kCarry = 0x8000;

  uint16_t partial_ = 0;
  uint8_t carries_ = 0;
};

int Difference(const CardVectors& vectors, size_t i) {
  return std::abs(vectors.probe[i] - vectors.enrolled[i]);
}

CardAnswer IccEmuCompareVectors(const CardState& card, const CardVectors& vectors, int32_t threshold,
                                int32_t secondLimit) {
  uint16_t count = 0;
  CarriedSum carried;
  for (size_t i = 0; i < kZelCardVectorSize; ++i) {
    const int difference = Difference(vectors, i);
    if (difference > card.differenceLimit) continue;
    count += vectors.weights[i];
    carried.Add(difference * vectors.weights[i]);
  }
  const int32_t sum = carried.Value();
  const bool close = sum <= threshold || sum <= int64_t{count} * kNeutralDifference + secondLimit;
  return {.accepted = count > card.minimumCount && close, .count = count, .sum = sum};
}

}  // namespace

bool CardAcceptsParameters(CardVector weights, const CardMatchParam& param) {
  const auto isWeight = [](int weight) { return weight >= kZelCardMinWeight && weight <= kZelCardMaxWeight; };
  const auto isLimit = [](int32_t limit) { return limit >= -kZelCardMaxLimit && limit <= kZelCardMaxLimit; };
  return std::ranges::all_of(weights, isWeight) && isLimit(param.firstLimit) && isLimit(param.secondLimit);
}

CardAnswer CompareInOneStep(CardState& card, const CardVectors& vectors, const CardMatchParam& param) {
  card.minimumCount = param.minimumCount;
  card.differenceLimit = static_cast<uint8_t>(param.differenceLimit);
  return IccEmuCompareVectors(card, vectors, /*threshold=*/0, param.secondLimit);
}

CardAnswer CompareFirstStep(CardState& card, const CardVectors& vectors, const CardMatchParam& param) {
  card.secondLimit = param.secondLimit;
  const auto biasedLimit = static_cast<int8_t>(param.differenceLimit);
  CardAnswer answer;
  for (size_t i = 0; i < kZelCardVectorSize; ++i) {
    const int biased = Difference(vectors, i) - kDifferenceBias;
    if (biased > biasedLimit) continue;
    answer.count += vectors.weights[i];
    answer.sum += biased * vectors.weights[i];
  }
  answer.accepted = answer.count > param.minimumCount && answer.sum <= param.firstLimit;
  return answer;
}

bool CompareSecondStep(const CardState& card, std::span<const uint32_t, 3> terms, int32_t limit) {
  const auto sum = static_cast<int32_t>(std::accumulate(terms.begin(), terms.end(), uint32_t{0}));
  return sum <= (limit != 0 ? limit : card.secondLimit);
}

}  // namespace kel
