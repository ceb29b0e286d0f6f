// The two logs of a process run, which the host receives through its callback as a `LogBlock`.
//
// A field is 0 until something writes it. Integers that do not fit their field are stored as its nearer
// bound, unless their comment says otherwise.
#pragma once

#include "zel_base.h"

enum ZEL_U32 {
  kZelVersionTextLength = 12,
  kZelHistoryLength = 22,    ///< The `ProcessLog` keeps this many of the newest captures.
  kZelNoBestCapture = 255,   ///< `HistoryEntry::bestCapture` until a template is made.
  kZelLoggedTemplates = 3,   ///< The `MatchLog` describes this many templates of a record.
  kZelEntriesPerSlot = 2,    ///< Entries that each of them gets.
  kZelLoggedHits = 5,        ///< The `MatchLog` lists this many hits.
  kZelDescriptorSize = 64,   ///< Bytes of an index descriptor.
  kZelOutlineVertices = 32,  ///< Room for the palm outline in a `TemplateLogEntry`.
};

/// Bits of `HistoryEntry::checkFlags`: the image checks that flagged the capture.
enum ZEL_U32 {
  kZelCheckSpectrum = 0x01,
  kZelCheckRing = 0x04,
  kZelCheckOverRatio = 0x08,
  kZelCheckCentre = 0x10,  ///< The centre score or the centre difference ratio, whichever ran last.
  kZelCheckSegmentCount = 0x20,
  kZelCheckMoment = 0x40,
  kZelCheckMaskScore = 0x80,
};

/// One rated capture.
typedef struct HistoryEntry {
  uint8_t captureValues[3];  ///< The first three of the capture's values.
  uint8_t distance;          ///< The last hand distance found inside its window, in millimetres.
  uint8_t distanceMin;       ///< That window.
  uint8_t distanceMax;
  uint8_t reserved6;
  uint8_t valueB;
  uint8_t valueA;
  uint8_t ratedValueA;  ///< Value A again, written once the engine has rated the capture.
  int8_t verdict;       ///< The engine's.
  uint8_t reserved11;
  uint16_t cropBox[4];   ///< x, y, width, height in capture pixels.
  uint16_t outputWidth;  ///< Of the corrected image.
  uint16_t outputHeight;
  uint8_t statusType;
  uint8_t guidance;
  int16_t ratioShare;  ///< Intensity-ratio check: R x 10000.
  float ratioMeasure;  ///< Its D; or the hand distance of the difference check.
  float stage1Mean;
  float stage2Mean;  ///< Or the ratio of the difference check.
  float stage1Deviation;
  float stage2Deviation;  ///< Or the threshold of the difference check.
  uint16_t stage1Pixels;
  uint16_t stage2Pixels;
  int8_t stage1Verdict;
  int8_t stage2Verdict;
  uint8_t checkFlags;
  uint8_t bestCapture;  ///< Enrolment: which of its captures became the template.
  uint8_t blobCheck;    ///< Whether the blob check was on.
  uint8_t blobState;    ///< 0 not measured, 1 no blob, 2 a blob.
  int16_t blobRatio;    ///< x 10000
} HistoryEntry;

/// The captures of a run, and the measurements of the last image checks.
typedef struct ProcessLog {
  char tag[2];  ///< "VP"
  uint16_t size;
  char engineVersion[kZelVersionTextLength];  ///< Not terminated.
  char revision[2];                           ///< "0F"
  uint8_t layout;                             ///< 2
  uint8_t reserved19;
  uint32_t startTime;  ///< Calendar time in seconds.
  float quality;       ///< Of the last accepted capture.
  float ratioModeCoefC;
  float ratioModeCoefD;
  uint8_t ratioThreshold;  ///< x 100
  uint8_t ratioMinShare;   ///< x 100
  uint8_t ratioSecondStageThreshold;
  uint8_t ringMinDirections;
  uint8_t overRatioLevel;        ///< x 100; 0 when that is above 255.
  uint8_t overRatioThreshold;    ///< x 100; 0 when that is above 255.
  uint8_t centreScoreThreshold;  ///< Low 8 bits.
  uint8_t reserved43;
  uint16_t segmentLimit;
  uint16_t momentThreshold;     ///< x 1000, low 16 bits.
  uint16_t maskScoreThreshold;  ///< x 100
  int8_t ringValidLabels;
  int8_t ringCircles;
  int8_t ringDirections;  ///< Of 8.
  uint8_t reserved53;
  uint16_t overRatioShare;  ///< x 100, low 16 bits.
  int8_t centreScoreResult;
  uint8_t reserved57;
  uint16_t centreScore;  ///< x 100, low 16 bits.
  int16_t segmentCount;
  uint16_t reserved62;
  float momentRatio;
  uint16_t maskScore;           ///< x 100
  uint16_t spectrumZeroPower;   ///< x 100, low 16 bits.
  uint16_t spectrumFirstBand;   ///< x 100, low 16 bits.
  uint16_t spectrumSecondBand;  ///< x 100, low 16 bits.
  int32_t spectrumPatchSum;     ///< -1 in the second spectral mode.
  int32_t reserved80;
  uint16_t spectrumColumn;  ///< Of the limits that applied.
  uint16_t reserved86;
  int32_t spectrumZeroPixels;
  /// 1 while the run has only captured, 0 once it matches or packages templates, and 1 again when the abort
  /// request stops an identification.
  uint8_t abortMark;
  uint8_t reserved93;
  uint16_t captureCount;                    ///< Captures rated, including those that left the history.
  HistoryEntry history[kZelHistoryLength];  ///< Oldest first.
} ProcessLog;

/// A `TemplateLogEntry` for a page of vein lines (page types 3 and 5 to 8).
typedef struct VeinLogEntry {
  uint8_t pageType;
  uint8_t reserved1;
  uint16_t segmentCount;
  uint32_t pointCount;
  uint16_t cellPoints[16];  ///< Points in each cell of a 4 x 4 grid, in row order.
  float pointDeviation;     ///< Standard deviation of the segments' point counts.
  uint8_t reserved44[36];
} VeinLogEntry;

/// A `TemplateLogEntry` for the palm outline (page type 2).
typedef struct OutlineLogEntry {
  uint8_t pageType;
  uint8_t vertexCount;
  uint16_t reserved2;
  uint16_t box[4];  ///< x0, y0, x1, y1.
  uint32_t area;
  uint8_t vertices[kZelOutlineVertices][2];  ///< x, y.
} OutlineLogEntry;

/// Statistics of one page of a template; the page type, which both forms begin with, tells them apart.
typedef union TemplateLogEntry {
  VeinLogEntry veins;
  OutlineLogEntry outline;
} TemplateLogEntry;

/// The `MatchLog` as enrolment writes it.
typedef struct EnrolmentLog {
  uint8_t enrolMode;
  uint8_t entryCounts[kZelLoggedTemplates];
  TemplateLogEntry entries[kZelLoggedTemplates * kZelEntriesPerSlot];  ///< One slot per kept template.
  uint8_t reserved488[324];
  float rankingScores[kZelLoggedTemplates];  ///< Compact enrolment only.
  uint8_t reserved824[148];
  uint8_t keptSerials[20];  ///< The serial numbers of the kept captures, best first.
  uint8_t reserved992[68];
} EnrolmentLog;

/// The feature-quantity rating of one enrolment sample.
typedef struct SampleLogEntry {
  uint8_t rated;
  uint8_t flagCount;
  uint16_t reserved2;
  uint32_t flags;
} SampleLogEntry;

/// The `MatchLog` as the shrinking and packaging of enrolled templates write it.
typedef struct PackagingLog {
  uint8_t reserved4[484];
  uint8_t entryCounts[4];
  /// One slot per template, or up to four entries of the single compact template.
  TemplateLogEntry entries[kZelLoggedTemplates * kZelEntriesPerSlot];
  uint8_t reserved972[4];
  SampleLogEntry samples[kZelLoggedTemplates];
} PackagingLog;

/// One of the best hits of an identification.
typedef struct HitLogEntry {
  uint16_t candidate;  ///< Its number, from 1.
  uint16_t reserved2;
  float score;
} HitLogEntry;

/// Bits of `ComparisonLog::indexFlags`.
enum ZEL_U32 {
  kZelIndexLogEntered = 0x01,          ///< The search ran in index mode.
  kZelIndexLogRanked = 0x02,           ///< The candidates were ranked by index distance.
  kZelIndexLogPreferredFirst = 0x04,   ///< `kZelFlagPreferredTemplateFirst` was in force.
  kZelIndexLogAllHits = 0x08,          ///< `kZelFlagStopAtFirstHit` was 0.
  kZelIndexLogSkipUnusable = 0x10,     ///< `kZelFlagSkipUnusableCandidates` was set.
  kZelIndexLogSecondPreferred = 0x20,  ///< Template 1 was the preferred one by default.
  kZelIndexLogAmbiguous = 0x40,        ///< The ambiguity check cleared the result.
};

/// The `MatchLog` as verification, identification and the card emulation write it. In an identification,
/// "enrolled" is the best candidate.
typedef struct ComparisonLog {
  uint8_t probeEntryCount;
  uint8_t enrolledEntryCount;  ///< Of all slots together.
  uint16_t reserved6;
  TemplateLogEntry probeEntries[4];
  /// One slot per template, or up to six entries of the single compact template.
  TemplateLogEntry enrolledEntries[kZelLoggedTemplates * kZelEntriesPerSlot];
  float threshold;
  float scores[kZelLoggedTemplates];
  uint8_t descriptors[2][kZelDescriptorSize];  ///< The index descriptors of the last match, when asked for.

  uint8_t cardResult;
  uint8_t reserved953;
  uint16_t cardWeightCount;
  uint32_t cardValue;
  uint16_t enrolledTag;  ///< Format tags, first letter in the low byte.
  uint16_t probeTag;
  uint16_t enrolledKind;  ///< Template flag words.
  uint16_t probeKind;
  float cardScoreThreshold;  ///< The scaled threshold of the last comparison.
  int32_t cardSecondLimit;   ///< Or the second value of the card's answer.
  float cardFirstThreshold;
  int32_t cardFirstLimit;

  uint16_t bestCandidate;  ///< Its number, from 1.
  uint16_t reserved986;
  HitLogEntry hits[kZelLoggedHits];
  float gate;  ///< The score from which a candidate's further templates were tried.

  // The rest is written in index mode only; counts and distances are their low 16 bits.
  uint8_t indexFlags;
  uint8_t farLevel;
  uint16_t keepCount;
  uint16_t candidateCount;
  uint16_t capacity;
  uint16_t hitCount;
  uint16_t scoringCount;
  uint16_t bestRow;  ///< The best candidate's place in the ranking by index distance, from 1.
  uint16_t levelGap;
  uint8_t reserved1048;
  uint8_t cutoffMode;
  uint16_t cutoffCount;
  uint16_t keepDistance;  ///< The index distance of the last candidate kept.
  uint16_t indexMode;
  uint16_t candidateKind;  ///< Template flag words.
  uint16_t indexProbeKind;
} ComparisonLog;

/// One of the best candidates of an index-only identification.
typedef struct IndexRankLogEntry {
  uint16_t rank;  ///< Or the distance, with `kZelParamOutputIndexDistances`.
  uint16_t distance;
  uint16_t candidate;  ///< Its number, from 1.
  uint16_t reserved6;
} IndexRankLogEntry;

/// The `MatchLog` of an index-only identification; counts and distances are their low 16 bits.
typedef struct IndexMatchLog {
  char engineVersion[kZelVersionTextLength];  ///< Not terminated.
  char revision[2];                           ///< "0F"
  uint8_t layout;                             ///< 2
  uint8_t reserved19;
  uint32_t startTime;  ///< Calendar time in seconds.
  uint8_t selectionMode;
  uint8_t reserved25;
  uint16_t candidateCount;
  uint16_t capacity;
  uint16_t probeKind;
  uint16_t keepCount;  ///< Before the cut-off and the capacity apply.
  uint8_t cutoffMode;
  uint8_t reserved35;
  uint16_t cutoffCount;
  uint16_t keepDistance;  ///< The index distance of the last candidate kept.
  IndexRankLogEntry ranks[kZelLoggedHits];
} IndexMatchLog;

/// The templates that a run made or compared. The layouts share their bytes, and the later writer's stand.
typedef struct MatchLog {
  /// "VR" enrolment, "VM" verification, "VI" identification, "VS" index-only identification.
  char tag[2];
  uint16_t size;
  union {
    EnrolmentLog enrolment;
    PackagingLog packaging;
    ComparisonLog comparison;
    IndexMatchLog indexMatch;
  };
} MatchLog;

ZEL_ASSERT_SIZE(HistoryEntry, 60);
ZEL_ASSERT_OFFSET(HistoryEntry, distance, 3);
ZEL_ASSERT_OFFSET(HistoryEntry, distanceMin, 4);
ZEL_ASSERT_OFFSET(HistoryEntry, distanceMax, 5);
ZEL_ASSERT_OFFSET(HistoryEntry, valueB, 7);
ZEL_ASSERT_OFFSET(HistoryEntry, valueA, 8);
ZEL_ASSERT_OFFSET(HistoryEntry, ratedValueA, 9);
ZEL_ASSERT_OFFSET(HistoryEntry, verdict, 10);
ZEL_ASSERT_OFFSET(HistoryEntry, cropBox, 12);
ZEL_ASSERT_OFFSET(HistoryEntry, outputWidth, 20);
ZEL_ASSERT_OFFSET(HistoryEntry, outputHeight, 22);
ZEL_ASSERT_OFFSET(HistoryEntry, statusType, 24);
ZEL_ASSERT_OFFSET(HistoryEntry, guidance, 25);
ZEL_ASSERT_OFFSET(HistoryEntry, ratioShare, 26);
ZEL_ASSERT_OFFSET(HistoryEntry, ratioMeasure, 28);
ZEL_ASSERT_OFFSET(HistoryEntry, stage1Mean, 32);
ZEL_ASSERT_OFFSET(HistoryEntry, stage2Mean, 36);
ZEL_ASSERT_OFFSET(HistoryEntry, stage1Deviation, 40);
ZEL_ASSERT_OFFSET(HistoryEntry, stage2Deviation, 44);
ZEL_ASSERT_OFFSET(HistoryEntry, stage1Pixels, 48);
ZEL_ASSERT_OFFSET(HistoryEntry, stage2Pixels, 50);
ZEL_ASSERT_OFFSET(HistoryEntry, stage1Verdict, 52);
ZEL_ASSERT_OFFSET(HistoryEntry, stage2Verdict, 53);
ZEL_ASSERT_OFFSET(HistoryEntry, checkFlags, 54);
ZEL_ASSERT_OFFSET(HistoryEntry, bestCapture, 55);
ZEL_ASSERT_OFFSET(HistoryEntry, blobCheck, 56);
ZEL_ASSERT_OFFSET(HistoryEntry, blobState, 57);
ZEL_ASSERT_OFFSET(HistoryEntry, blobRatio, 58);

ZEL_ASSERT_SIZE(ProcessLog, 1416);
ZEL_ASSERT_OFFSET(ProcessLog, size, 2);
ZEL_ASSERT_OFFSET(ProcessLog, engineVersion, 4);
ZEL_ASSERT_OFFSET(ProcessLog, revision, 16);
ZEL_ASSERT_OFFSET(ProcessLog, layout, 18);
ZEL_ASSERT_OFFSET(ProcessLog, startTime, 20);
ZEL_ASSERT_OFFSET(ProcessLog, quality, 24);
ZEL_ASSERT_OFFSET(ProcessLog, ratioModeCoefC, 28);
ZEL_ASSERT_OFFSET(ProcessLog, ratioModeCoefD, 32);
ZEL_ASSERT_OFFSET(ProcessLog, ratioThreshold, 36);
ZEL_ASSERT_OFFSET(ProcessLog, ratioMinShare, 37);
ZEL_ASSERT_OFFSET(ProcessLog, ratioSecondStageThreshold, 38);
ZEL_ASSERT_OFFSET(ProcessLog, ringMinDirections, 39);
ZEL_ASSERT_OFFSET(ProcessLog, overRatioLevel, 40);
ZEL_ASSERT_OFFSET(ProcessLog, overRatioThreshold, 41);
ZEL_ASSERT_OFFSET(ProcessLog, centreScoreThreshold, 42);
ZEL_ASSERT_OFFSET(ProcessLog, segmentLimit, 44);
ZEL_ASSERT_OFFSET(ProcessLog, momentThreshold, 46);
ZEL_ASSERT_OFFSET(ProcessLog, maskScoreThreshold, 48);
ZEL_ASSERT_OFFSET(ProcessLog, ringValidLabels, 50);
ZEL_ASSERT_OFFSET(ProcessLog, ringCircles, 51);
ZEL_ASSERT_OFFSET(ProcessLog, ringDirections, 52);
ZEL_ASSERT_OFFSET(ProcessLog, overRatioShare, 54);
ZEL_ASSERT_OFFSET(ProcessLog, centreScoreResult, 56);
ZEL_ASSERT_OFFSET(ProcessLog, centreScore, 58);
ZEL_ASSERT_OFFSET(ProcessLog, segmentCount, 60);
ZEL_ASSERT_OFFSET(ProcessLog, momentRatio, 64);
ZEL_ASSERT_OFFSET(ProcessLog, maskScore, 68);
ZEL_ASSERT_OFFSET(ProcessLog, spectrumZeroPower, 70);
ZEL_ASSERT_OFFSET(ProcessLog, spectrumFirstBand, 72);
ZEL_ASSERT_OFFSET(ProcessLog, spectrumSecondBand, 74);
ZEL_ASSERT_OFFSET(ProcessLog, spectrumPatchSum, 76);
ZEL_ASSERT_OFFSET(ProcessLog, reserved80, 80);
ZEL_ASSERT_OFFSET(ProcessLog, spectrumColumn, 84);
ZEL_ASSERT_OFFSET(ProcessLog, spectrumZeroPixels, 88);
ZEL_ASSERT_OFFSET(ProcessLog, abortMark, 92);
ZEL_ASSERT_OFFSET(ProcessLog, captureCount, 94);
ZEL_ASSERT_OFFSET(ProcessLog, history, 96);

ZEL_ASSERT_SIZE(TemplateLogEntry, 80);
ZEL_ASSERT_SIZE(VeinLogEntry, 80);
ZEL_ASSERT_SIZE(OutlineLogEntry, 80);
ZEL_ASSERT_OFFSET(TemplateLogEntry, veins.segmentCount, 2);
ZEL_ASSERT_OFFSET(TemplateLogEntry, veins.pointCount, 4);
ZEL_ASSERT_OFFSET(TemplateLogEntry, veins.cellPoints, 8);
ZEL_ASSERT_OFFSET(TemplateLogEntry, outline.vertexCount, 1);
ZEL_ASSERT_OFFSET(TemplateLogEntry, outline.box, 4);
ZEL_ASSERT_OFFSET(TemplateLogEntry, outline.area, 12);
ZEL_ASSERT_OFFSET(TemplateLogEntry, veins.pointDeviation, 40);
ZEL_ASSERT_OFFSET(TemplateLogEntry, outline.vertices, 16);

ZEL_ASSERT_SIZE(MatchLog, 1060);
ZEL_ASSERT_SIZE(HitLogEntry, 8);
ZEL_ASSERT_SIZE(IndexRankLogEntry, 8);
ZEL_ASSERT_SIZE(SampleLogEntry, 8);
ZEL_ASSERT_OFFSET(MatchLog, size, 2);
ZEL_ASSERT_OFFSET(MatchLog, enrolment.enrolMode, 4);
ZEL_ASSERT_OFFSET(MatchLog, enrolment.entryCounts, 5);
ZEL_ASSERT_OFFSET(MatchLog, enrolment.entries, 8);
ZEL_ASSERT_OFFSET(MatchLog, enrolment.rankingScores, 812);
ZEL_ASSERT_OFFSET(MatchLog, enrolment.keptSerials, 972);
ZEL_ASSERT_OFFSET(MatchLog, packaging.entryCounts, 488);
ZEL_ASSERT_OFFSET(MatchLog, packaging.entries, 492);
ZEL_ASSERT_OFFSET(MatchLog, packaging.samples, 976);
ZEL_ASSERT_OFFSET(MatchLog, comparison.enrolledEntries, 328);
ZEL_ASSERT_OFFSET(MatchLog, comparison.probeEntryCount, 4);
ZEL_ASSERT_OFFSET(MatchLog, comparison.enrolledEntryCount, 5);
ZEL_ASSERT_OFFSET(MatchLog, comparison.probeEntries, 8);
ZEL_ASSERT_OFFSET(MatchLog, comparison.threshold, 808);
ZEL_ASSERT_OFFSET(MatchLog, comparison.scores, 812);
ZEL_ASSERT_OFFSET(MatchLog, comparison.descriptors, 824);
ZEL_ASSERT_OFFSET(MatchLog, comparison.cardResult, 952);
ZEL_ASSERT_OFFSET(MatchLog, comparison.cardWeightCount, 954);
ZEL_ASSERT_OFFSET(MatchLog, comparison.cardValue, 956);
ZEL_ASSERT_OFFSET(MatchLog, comparison.enrolledTag, 960);
ZEL_ASSERT_OFFSET(MatchLog, comparison.probeTag, 962);
ZEL_ASSERT_OFFSET(MatchLog, comparison.enrolledKind, 964);
ZEL_ASSERT_OFFSET(MatchLog, comparison.probeKind, 966);
ZEL_ASSERT_OFFSET(MatchLog, comparison.cardScoreThreshold, 968);
ZEL_ASSERT_OFFSET(MatchLog, comparison.cardSecondLimit, 972);
ZEL_ASSERT_OFFSET(MatchLog, comparison.cardFirstThreshold, 976);
ZEL_ASSERT_OFFSET(MatchLog, comparison.cardFirstLimit, 980);
ZEL_ASSERT_OFFSET(MatchLog, comparison.bestCandidate, 984);
ZEL_ASSERT_OFFSET(MatchLog, comparison.hits, 988);
ZEL_ASSERT_OFFSET(MatchLog, comparison.gate, 1028);
ZEL_ASSERT_OFFSET(MatchLog, comparison.indexFlags, 1032);
ZEL_ASSERT_OFFSET(MatchLog, comparison.farLevel, 1033);
ZEL_ASSERT_OFFSET(MatchLog, comparison.keepCount, 1034);
ZEL_ASSERT_OFFSET(MatchLog, comparison.candidateCount, 1036);
ZEL_ASSERT_OFFSET(MatchLog, comparison.capacity, 1038);
ZEL_ASSERT_OFFSET(MatchLog, comparison.hitCount, 1040);
ZEL_ASSERT_OFFSET(MatchLog, comparison.scoringCount, 1042);
ZEL_ASSERT_OFFSET(MatchLog, comparison.bestRow, 1044);
ZEL_ASSERT_OFFSET(MatchLog, comparison.levelGap, 1046);
ZEL_ASSERT_OFFSET(MatchLog, comparison.cutoffMode, 1049);
ZEL_ASSERT_OFFSET(MatchLog, comparison.cutoffCount, 1050);
ZEL_ASSERT_OFFSET(MatchLog, comparison.keepDistance, 1052);
ZEL_ASSERT_OFFSET(MatchLog, comparison.indexMode, 1054);
ZEL_ASSERT_OFFSET(MatchLog, comparison.candidateKind, 1056);
ZEL_ASSERT_OFFSET(MatchLog, comparison.indexProbeKind, 1058);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.selectionMode, 24);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.engineVersion, 4);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.revision, 16);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.layout, 18);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.startTime, 20);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.candidateCount, 26);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.capacity, 28);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.probeKind, 30);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.keepCount, 32);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.cutoffMode, 34);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.cutoffCount, 36);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.keepDistance, 38);
ZEL_ASSERT_OFFSET(MatchLog, indexMatch.ranks, 40);
