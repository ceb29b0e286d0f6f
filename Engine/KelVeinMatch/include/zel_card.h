// The records of matching on an IC card.
//
// A card keeps a 64-byte vector of its owner's palm, which never leaves it. The host compares the veins, and
// sends the card the probe's vector, 64 weights, and two limits that say how far the veins' score lies from a
// threshold. Elements that differ by less than 56 then earn credit, in all up to about 0.013 of score. So the
// card can make up for a score just short of its threshold, and refuses a score above it only when no element
// agrees or a limit is out of range.
#pragma once

#include "zel_base.h"

enum ZEL_U32 { kZelCardVectorSize = 64 };

/// What a card accepts in a `BMatchInfo`.
enum {
  kZelCardMinWeight = 4,
  kZelCardMaxWeight = 32,
  kZelCardMaxLimit = 1000000,  ///< In either direction.
};

/// `ZelMatch_VerifyInICCard0` could make no parameters.
#define ZEL_CARD_NO_PARAMETERS 0xFFFFFFFFU

/// The kind that `ZelMatch_VerifyInICCard0` reports once the card has answered.
enum ZEL_U32 { kZelCardKindSingleStep = 3 };

/// How far the two-step check of an identification got; it leaves this in `MatchOutcome::valid`.
enum ZEL_U32 {
  kZelCardStateAsked = 1,
  kZelCardStateRefusedTwice = 2,
};

/// The limits of one comparison.
typedef struct CardMatchParam {
  /// Only the low byte is used: the largest difference that counts, less 128 for the two-step comparison.
  uint16_t differenceLimit;
  uint16_t minimumCount;  ///< The weights of the elements that count must add up to more than this.
  int32_t firstLimit;     ///< From the score and `ModuleSettings::cardThreshold`.
  int32_t secondLimit;    ///< From the score and the scaled threshold of the last comparison.
} CardMatchParam;

ZEL_ASSERT_SIZE(CardMatchParam, 12);
ZEL_ASSERT_OFFSET(CardMatchParam, firstLimit, 4);

/// All that the host sends to a card.
typedef struct BMatchInfo {
  uint8_t vector[kZelCardVectorSize];
  uint8_t weights[kZelCardVectorSize];
  CardMatchParam param;
} BMatchInfo;

ZEL_ASSERT_SIZE(BMatchInfo, 140);
ZEL_ASSERT_OFFSET(BMatchInfo, param, 128);
