// The record behind a module handle.
//
// A field that the host sets as a flag keeps the host's 32-bit value as it is, because it can be read back;
// zel_flags.h and zel_params.h say what the values mean. Defaults are those before the settings block is
// loaded.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "base/plane.h"
#include "checks/area_ratio_score.h"
#include "checks/check_verdict.h"
#include "checks/diff_ratio_check.h"
#include "checks/moment_check.h"
#include "checks/ratio_check.h"
#include "checks/ring_check.h"
#include "checks/spectrum_check.h"
#include "engine/sensor_kinds.h"
#include "module/call_gate.h"
#include "module/host_link.h"
#include "module/operation_logs.h"
#include "module/record_layout.h"
#include "module/work_cache.h"
#include "platform/allocators.h"
#include "zel_match.h"

namespace kel {

class MatchEngine;

/// The size of every capture that the engine is given.
inline constexpr Size kCaptureSize{640, 480};

enum class ProcessMode : int32_t {
  kNone = -1,
  kEnrol = kZelProcessEnrol,
  kVerify = kZelProcessVerify,
  kIdentify = kZelProcessIdentify,
};

/// The sensor in use.
struct SensorState {
  uint32_t kind = 0;
  uint32_t orientation = 0;  ///< Quarter turns.
  uint32_t shadingTable = 4;
  CameraCalibration calibration{};  ///< As the host gave it, not turned.

  bool HasBeams() const { return kind >= kFirstBeamSensorKind; }
  bool QuarterTurned() const { return orientation == 1 || orientation == 3; }
};

/// How a capture is rated, and what the last one left behind.
struct RatingState {
  uint32_t processedImage = 0;  ///< Nonzero: a rated record shows the engine's image in place of the capture.
  uint32_t retryPause = 0;      ///< Milliseconds.
  uint32_t useAmbientImage = 2;
  uint32_t stabilityThreshold = 20;
  uint32_t detectorChecks = 0;
  uint32_t correctionMode = 0;
  uint32_t templateFormat = 0;
  uint32_t enrolLineMapMode = 0;
  uint32_t enrolLineMapSetting = 0;
  uint32_t verifyLineMapMode = 0;
  uint32_t verifyLineMapSetting = 0;
  uint32_t probeIndexMode = 2;

  uint32_t lastCaptureValue = 0;                   ///< Value A of the last rated capture.
  uint32_t featureSource = kZelFeatureSourceNone;  ///< Whose segments the quality command counts.
  int32_t lastFeatureCount = 0;        ///< Vein segments of the last accepted capture; 0 for unknown.
  ModuleVector<uint8_t> bitmapBuffer;  ///< For rendering a record's image; released with the run.
};

/// Usable hand distances in millimetres: `min` <= distance < `max`.
struct DistanceWindow {
  int32_t min = 0;
  int32_t max = 0;
};

struct DistanceState {
  static constexpr DistanceWindow kNarrowVerifyWindow{35, 70};
  static constexpr DistanceWindow kWideVerifyWindow{1, 80};

  DistanceWindow enrolWindow{50, 70};
  DistanceWindow verifyWindow = kWideVerifyWindow;
  int32_t farLimit = 160;  ///< From this distance on there is no hand.
  uint32_t narrowVerifyWindow = 0;
  double checkOffset = 3.5;  ///< Taken off a measured beam distance that exceeds it.

  double lastDistance = 0;    ///< The mean beam distance of the last rated capture.
  int32_t lastInWindow = 0;   ///< The last distance that a distance check found usable...
  DistanceWindow lastWindow;  ///< ...and the window that it lay in; both go into the history.
};

/// The image checks: when they run, their parameters, and what one leaves for the next.
struct CheckState {
  uint32_t enabled = 0;   ///< `kZelFlagCaptureChecks`
  uint32_t hostRuns = 1;  ///< `kZelFlagHostRunsChecks`
  /// When the whole chain runs: 0 never, 1 and 3 on an enrolment's first template, 4 on all.
  uint32_t chainMode = 1;
  uint32_t continueAfterFlag = 0;  ///< 1 lets the chain go on after a check has flagged the capture.
  CheckLevel level = CheckLevel::kRatioOnly;  ///< As the last caller of the checks left it.
  uint32_t distanceMode = 2;                  ///< Written into a capture that is prepared for the checks.
  Size imageSize = kCaptureSize;              ///< Of the capture last prepared for the checks.
  Size window{128, 96};                       ///< The centre of the image, on an upright sensor.

  RatioCheckParams ratio;
  RatioCheckResults ratioResults;
  double ratioSecondStageThreshold = ratio.thParam;
  uint32_t ratioCurveScale = 1;  ///< Above 1, the curve's scale applies.
  RingCheckParams ring;
  AreaRatioParams areaRatio;
  MomentCheckParams moment;
  SpectrumCheckParams spectrum;
  SpectrumCheckMode spectrumMode{.mode = SpectralMode::kPair};
  DiffRatioParams diffRatio;
  std::array<int32_t, 2> differenceReferences{};  ///< For sensor kinds 3 to 6, and 7 to 10.
  double maskScoreThreshold = 2.3;
  uint32_t segmentLimit = 110;                     ///< The one in force: more vein segments flag a capture.
  std::array<uint32_t, 2> segmentLimits{110, 80};  ///< By line-map mode.

  /// Whether the capture calls run the checks themselves.
  bool RunByLibrary() const { return enabled != 0 && hostRuns == 0; }
  /// Whether the check commands run them.
  bool RunByHost() const { return enabled != 0 && hostRuns != 0; }
  /// The level at which the whole chain runs.
  CheckLevel ChainLevel() const {
    return continueAfterFlag == 1 ? CheckLevel::kEveryCheck : CheckLevel::kUntilFlagged;
  }
  /// Whether the capture calls check the number of vein segments.
  bool LibraryCountsSegments() const { return level != CheckLevel::kRatioOnly && hostRuns == 0; }
};

struct EnrolmentState {
  /// What a card needs for itself of the space that it has for a compact template, in bytes.
  static constexpr uint32_t kTemplateHeaderReserve = 64;

  uint32_t mode = kZelEnrolModePlain;
  uint32_t templatesPerEnrolment = 3;  ///< At least 1, but it may be more than a record holds.
  uint32_t capturesPerTemplate = 2;
  uint32_t hostCompletesCapture = 1;
  bool keepRawCaptures = false;

  double acceptanceScore = -0.2083;  ///< From this cross-match score on, two captures agree.
  double consistencyScore = -0.21;   ///< A new capture must reach this against the first one.
  double selectionOffset = -0.26;    ///< A capture is kept from a rank of this + templates - 1.

  uint32_t compactPacking = 0;  ///< One byte; bit 0 packs.
  uint32_t indexMode = 2;
  uint32_t compactByteLimit = 960;
  uint32_t reductionBudget = 2000;  ///< Bytes for all templates of a reduced enrolment.

  uint32_t sampleSlots = 0;  ///< Nonzero rates the feature quantity of each capture, against the two below.
  std::array<uint32_t, 3> quantityReference{};
  std::array<double, 3> quantityTolerances{};  ///< The angles of the host's last hand pose.

  uint32_t captureSerial = 0;      ///< Blocks taken in this run.
  uint32_t usableSampleCount = 0;  ///< The most that the host has been told of in this run.
  /// Numbers the enrolment runs, so that a work record can tell whether it is the record of this one.
  uint64_t run = 1;
  bool runHasRecord = false;               ///< Whether an enrolment call has named the record of this run.
  std::array<uint32_t, 2> bestCaptures{};  ///< `kZelParamBestCaptures`; enrolment writes the first.

  /// The most blocks that are cross-matched. Counted wide, so that a count near 2^32 cannot wrap to none.
  uint64_t MaxCaptures() const { return uint64_t{templatesPerEnrolment} + 2; }
};

/// What verification and identification share.
struct MatchingState {
  static constexpr uint32_t kMaxMissCount = 6;

  alignas(double) ThresholdCurveTable curves{};
  std::array<uint8_t, sizeof(ModuleSettings::secondTable)> secondTable{};
  double scaledThreshold = 0;  ///< The one that the last comparison applied; the card emulation reads it.
  double legacyThresholdB = -0.196;  ///< For "HB", "HC" and "HD" templates.
  double legacyThresholdM = -0.182;  ///< For "HL" and "HM" templates.

  uint32_t scoreAllTemplates = 0;
  uint32_t secondStage = 0;                         ///< `kZelSecondStage` bits.
  std::atomic<uint32_t> missCount = kMaxMissCount;  ///< Any match stores 0.
  std::array<uint32_t, 3> resultWords{};            ///< Cleared by every verification and identification.
};

struct IdentificationState {
  bool sequential = false;
  uint32_t matchMode = 0;
  uint32_t stopAfterGate = 0;
  uint32_t indexMode = 2;
  uint32_t keepPercent = 0;
  uint32_t stopAtFirstHit = 0;
  uint32_t preferredTemplateFirst = 0;
  uint32_t skipUnusableCandidates = 0;
  uint32_t outputIndexDistances = 0;

  int32_t n1LevelGap = kZelLimitOff;
  bool admitOldHL = false;
  alignas(double) CutoffSettings cutoff{};
  PreselectionSettings preselection{};  ///< `minimumKeep` is never 0 once the settings are loaded.
  WorkerSettings workers{};

  uint32_t preferredTemplate = 1;          ///< The default, 0 or 1, which flips at every index-mode search.
  std::atomic<bool> abortRequest = false;  ///< The host may set it from another thread.
};

/// The emulation of matching on an IC card.
struct CardState {
  using Descriptor = std::array<uint8_t, kZelDescriptorSize>;

  double firstThreshold = 0;  ///< On the card's scale.
  uint32_t mode = 0;          ///< 1 selects the single-step check.

  /// The index descriptors of the last match that the host asked for: the vector, and its weights.
  Descriptor firstDescriptor{};
  Descriptor secondDescriptor{};
  int32_t descriptorLength = 0;  ///< 0 when none are held.

  /// What the card remembers from one step to the next.
  int32_t secondLimit = 0;
  uint16_t minimumCount = 0;
  uint8_t differenceLimit = 0;
};

/// The identification workers, which are built above this layer. Destruction stops them.
class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  virtual ~WorkerPool() = default;

  /// Whether the calling thread is one of the workers.
  virtual bool RunsOnThisThread() const noexcept = 0;
};

/// Lives in module memory from `ZelMatch_InitModule` to `ZelMatch_FreeModule`.
struct ModuleRecord {
  /// A record with its defaults and without an engine; `SetUpModule` completes it.
  ModuleRecord(uint64_t companionHandle, uint32_t sensorKind, uint64_t userContext);
  ModuleRecord(const ModuleRecord&) = delete;
  ModuleRecord& operator=(const ModuleRecord&) = delete;
  ~ModuleRecord();

  HostLink host;
  RecordLayout layout;
  ProcessMode processMode = ProcessMode::kNone;  ///< Of the last run begun; any value that the host gave.

  SensorState sensor;
  RatingState capture;
  DistanceState distance;
  CheckState checks;
  EnrolmentState enrolment;
  MatchingState matching;
  IdentificationState identification;
  CardState card;
  OperationLogs logs;

  std::unique_ptr<MatchEngine> engine;  ///< Null only after a failed creation; see `RequireEngine`.
  CallGate gate;                        ///< Claimed by `ExportCall`: the module is the call's that holds it.
  WorkRecordTable workRecords;
  /// Null without workers. Last, so that they stop before anything that they use goes away.
  ModulePtr<WorkerPool> workerPool;

  bool Enrolling() const { return processMode == ProcessMode::kEnrol; }
};

}  // namespace kel
