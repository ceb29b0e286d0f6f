// The records of verification, identification and template inspection.
//
// A score is a negated distance: about 0 is a perfect match (the very best lie slightly above), and -0.3 is
// the floor, which never matches. A FAR word holds the bits of a score as a float.
#pragma once

#include "zel_base.h"
#include "zel_records.h"

/// How well one enrolled record did. The host owns it and zeroes it: the library does not, so a record that
/// comes in `valid` keeps a better earlier `similarity` (except in index mode, which overwrites it).
typedef struct MatchOutcome {
  uint32_t valid;  ///< 1 once a template has been scored. The two-step card check leaves its state here.
  uint32_t reserved4;
  double similarity;       ///< The best score, narrowed to a float. Written whether it matches or not.
  double threshold;        ///< The one that applied to the last template scored.
  uint32_t cardKind;       ///< Written by the single-step card check only.
  uint32_t securityLevel;  ///< Of the best score: 1000 at the loosest threshold or below, up to 10000.
} MatchOutcome;

ZEL_ASSERT_SIZE(MatchOutcome, 32);
ZEL_ASSERT_OFFSET(MatchOutcome, similarity, 8);
ZEL_ASSERT_OFFSET(MatchOutcome, securityLevel, 28);

/// The enrolled records among which an identification searches. A candidate's position counts from 0, and
/// its number from 1.
typedef struct CandidateSet {
  uint32_t count;
  /// A null entry, or a record without data, is an absent candidate. The plain and sequential searches pass
  /// it over; index mode refuses the whole search for it unless `kZelFlagSkipUnusableCandidates` is set.
  BIR* const* records;
} CandidateSet;

ZEL_ASSERT_OFFSET(CandidateSet, records, 8);

/// The argument through which a `CandidateSet` is passed in.
typedef struct InputCandidates {
  uint8_t form;  ///< Not read.
  const CandidateSet* set;
} InputCandidates;

ZEL_ASSERT_OFFSET(InputCandidates, set, 8);

/// The value of `CandidateResult::entryType`.
enum ZEL_U32 { kZelCandidateByPosition = 2 };

/// One hit of an identification.
typedef struct CandidateResult {
  uint8_t entryType;
  uint32_t* candidateInfo;  ///< Points to the candidate's position.
  int32_t farWord;          ///< Of its score.
  uint32_t reserved20;
} CandidateResult;

ZEL_ASSERT_SIZE(CandidateResult, 24);
ZEL_ASSERT_OFFSET(CandidateResult, candidateInfo, 8);
ZEL_ASSERT_OFFSET(CandidateResult, farWord, 16);

enum ZEL_U32 {
  kZelIndexedTemplates = 2,         ///< The templates of a record that the 1:N index serves.
  kZelIndexMatchRecordSize = 1104,  ///< Bytes of an index match record, its header included.
};

/// The header of an index match record. One index per template follows it, end to end.
typedef struct IndexMatchRecord {
  uint16_t formatTag;  ///< Of the second template, first letter in the low byte.
  uint16_t reserved2;
  uint32_t kindWord;  ///< The flag word of the second template.
  uint8_t indexVersion;
  uint8_t recordCount;
  uint16_t recordLengths[kZelIndexedTemplates];  ///< In bytes.
  uint8_t reserved14[18];
} IndexMatchRecord;

ZEL_ASSERT_SIZE(IndexMatchRecord, 32);
ZEL_ASSERT_OFFSET(IndexMatchRecord, recordLengths, 10);

/// How much of its ranking `ZelMatch_IdentifyIndexMatch` keeps.
enum ZEL_U32 {
  kZelSelectAll = 0,
  kZelSelectNarrow = 1,  ///< 2.5 percent.
  kZelSelectWide = 2,    ///< 6 percent; so does any other value.
};

/// Values of `TemplateInspection::family`.
enum ZEL_U32 {
  kZelFamilyOther = 0,
  kZelFamilyHLOrHM = 1,
  kZelFamilyH2 = 2,
};

/// What `ZelMatch_HVDCheck` finds.
typedef struct TemplateInspection {
  uint32_t family;
  uint32_t twoStage;      ///< 1 for a template of the two-stage matcher.
  uint32_t version;       ///< The revision in its flag word, plus 6.
  uint32_t notChainCode;  ///< 1 unless the first page is a plain chain code. The index is then not looked at.
  uint32_t compacted;     ///< 1 when it has been packed.
  uint32_t formatFlag;
  uint32_t indexMode;     ///< The `kZelFlagIndexMode` that its index is made for; 0 for none.
  uint32_t indexVersion;  ///< 0 without an index.
} TemplateInspection;

ZEL_ASSERT_SIZE(TemplateInspection, 32);

/// Modes of `ZelMatch_HVDCheck`.
enum ZEL_U32 {
  kZelInspectAll = 0,
  kZelInspectFormatFlag = 1,  ///< Writes `formatFlag` only.
};
