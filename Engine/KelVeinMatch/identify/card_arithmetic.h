// The card's side of a comparison, in the small integers of its processor. `CardState` is its memory.
#pragma once

#include <cstdint>
#include <span>

#include "module/module_record.h"
#include "zel_card.h"

namespace kel {

using CardVector = std::span<const uint8_t, kZelCardVectorSize>;

/// The difference of two elements that neither helps nor harms a match; larger ones do not count.
inline constexpr int kNeutralDifference = 56;

/// The first of two steps subtracts this from every difference, so that they fit a signed byte.
inline constexpr int kDifferenceBias = 128;

/// What is compared.
struct CardVectors {
  CardVector probe;     ///< From the host.
  CardVector enrolled;  ///< The card's own.
  CardVector weights;
};

struct CardAnswer {
  bool accepted = false;
  uint16_t count = 0;  ///< The weights of the elements that counted.
  int32_t sum = 0;     ///< Their weighted differences.
};

/// Whether a card takes these weights and limits.
bool CardAcceptsParameters(CardVector weights, const CardMatchParam& param);

/// The whole comparison in one step.
CardAnswer CompareInOneStep(CardState& card, const CardVectors& vectors, const CardMatchParam& param);

/// The first of two steps, which tests the biased sum against the first limit and keeps the second.
CardAnswer CompareFirstStep(CardState& card, const CardVectors& vectors, const CardMatchParam& param);

/// The second step: whether the terms, added in 32 bits, are within `limit`, or for a limit of 0 within the
/// one kept by the first step.
bool CompareSecondStep(const CardState& card, std::span<const uint32_t, 3> terms, int32_t limit);

}  // namespace kel
