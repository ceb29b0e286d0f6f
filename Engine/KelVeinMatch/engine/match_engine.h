// The facade over every image and matching stage.
//
// An engine is used by one thread at a time: the module has one, and so has each identification worker. No
// operation throws. One that fails has reported the cause to the companion library, unless its comment says
// "unreported". A refused argument is code 2, a call in the wrong state 259.
//
// Views that the engine hands out stay valid until what they show is rebuilt or discarded.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/bytes.h"
#include "base/error_record.h"
#include "base/outcome.h"
#include "base/plane.h"
#include "capture/context/capture_context.h"
#include "capture/frame/capture_params.h"
#include "capture/illumination/exposure.h"
#include "capture/illumination/shading.h"
#include "capture/veins/extract_params.h"
#include "capture/veins/extract_result.h"
#include "checks/area_ratio_score.h"
#include "checks/mask_region_score.h"
#include "checks/sector_balance.h"
#include "compaction/index_descriptors.h"
#include "compaction/size_reduction.h"
#include "engine/capture_verdict.h"
#include "engine/engine_records.h"
#include "engine/enrolment_slots.h"
#include "engine/failure_reporter.h"
#include "geometry/beams/distance_result.h"
#include "geometry/correction/corrected_copy.h"
#include "geometry/pose/hand_pose.h"
#include "geometry/pose/pose_verdict.h"
#include "imaging/labelling.h"
#include "index/coded_index.h"
#include "index/index_matching.h"
#include "index/index_plots.h"
#include "index/index_record.h"
#include "matching/match_params.h"
#include "matching/match_record.h"
#include "matching/match_result.h"
#include "matching/pair_detail_table.h"
#include "template/capture_info.h"
#include "template/extension_stream.h"
#include "template/flag_word.h"
#include "template/item_summary.h"
#include "template/mask_page.h"
#include "zel_params.h"

namespace kel {

class MatchEngine {
 public:
  /// Allocates nothing: the stages' records are built when first used.
  explicit MatchEngine(uint64_t companionHandle);
  MatchEngine(const MatchEngine&) = delete;
  MatchEngine& operator=(const MatchEngine&) = delete;

  // ---- The engine as a whole (match_engine.cpp) ----

  /// Frees all that the engine owns, the lens calibrations included. Other settings stay.
  void ReleaseEngine();
  /// Forgets everything about earlier captures and matches, for a new process run.
  void ResetEngineForProcess();

  void SetCompanionHandle(uint64_t handle) { reporter_.SetCompanionHandle(handle); }
  /// Takes the number that templates are stamped with from characters 7 to 9 of the version text.
  void SetEngineVersionNumber(std::string_view text);
  /// The sensor kind, which is also the format version of the templates that the engine writes.
  void SetMatchMode(uint32_t mode);
  uint32_t GetMatchingMode() const { return matchingMode_; }
  /// 0 or 1; chooses between the formats of one format version.
  Status SetFormatFlag(uint32_t flag);
  /// The size of every capture, at least 32 × 32. Releases the engine.
  Status SetImageSize(Size size);
  Size GetImageSize() const { return imageSize_; }
  /// The answer of the facade's reserved entries.
  static constexpr int ReturnMinusOne() { return -1; }

  // ---- Capture settings (capture_settings.cpp) ----
  // A setter first discards the records that were built from the old value.

  Status SetExposureModel(const ExposureModel& model);
  /// A difference threshold above 255 leaves the old one.
  Status SetForegroundParams(uint32_t threshold, double historyTolerance, uint32_t differenceThreshold);
  void SetBinarisedImageSwitch(bool on) { captureParams_.makeBinarisedImage = on; }
  void SetLowPositionSwitch(bool on) { captureParams_.checkLowPosition = on; }
  /// Negative switches the stability test off.
  void SetStabilityThreshold(int threshold);
  /// A `CorrectionMode`.
  Status SetCorrectionMode(uint32_t mode);
  CorrectionMode GetCorrectionMode() const { return captureParams_.correctionMode; }
  Status SetCameraIntrinsics(const CameraIntrinsics& intrinsics = GetDefaultCameraIntrinsics());
  void ClearCameraIntrinsics();
  /// After a failure the engine has no geometry.
  Status SetSensorGeometry(std::span<const double> camera, std::span<const double> beams);
  void ClearSensorGeometry();
  /// `selector` is a `PageKindSelector`.
  Status SetExtractScale(double scale, uint32_t selector);
  /// A `CopyKind`, or `kNoCorrectedCopy`.
  Status SetCorrectedCopyKind(int kind);
  /// `kNoLineImage`, or a set of the `kLineImage` bits.
  Status SetLineImageOption(int option);
  /// Each argument is 0 or 1.
  Status SetBlobChecks(uint32_t blobCheck, uint32_t regionCheck, uint32_t modelIndex);
  void SetSegmentCountLimits(SegmentCountLimits directionField, SegmentCountLimits halfScale);
  /// The line map of enrolment captures.
  void SetFlagPairA(uint32_t mode, uint32_t setting);
  /// The line map of probes.
  void SetFlagPairB(uint32_t mode, uint32_t setting);
  Status SetAmbientNormalisation(uint32_t on);
  /// A `HandPoseMode`.
  Status SetHandPoseMode(uint32_t mode);
  void SetHandPoseOptionA(uint32_t option) { handPoseOptionA_ = option; }
  void SetHandPoseOptionB(uint32_t option) { handPoseOptionB_ = option; }
  /// Without both profiles the built-in ones serve.
  void SetShadingProfiles(const ProfileGains* columns, const ProfileGains* rows, uint32_t bypassSwitch);
  Status SetSpotParams(uint32_t threshold, int tolerance);
  /// 0 to 2.
  Status SetDistanceMethod(uint32_t method);

  // ---- Illumination (illumination_stage.cpp) ----

  /// Checks the light, and fills the engine's images with the capture, freed of shading and ambient light.
  std::optional<CaptureVerdict> PrepareCaptureImages(const Capture& capture);
  /// Unreported. Both images have the engine's size.
  Status CompensateShadingImage(ImageView in, MutableImageView out);
  Status ImposeShadingImage(ImageView in, MutableImageView out);
  void ResetExposure() { exposureState_ = {}; }
  void FreeImageBuffer();

  // ---- Captures (capture_stages.cpp, hand_pose_stage.cpp) ----

  /// Takes a probe through all stages. Its template replaces the reference; any other verdict leaves none.
  std::optional<CaptureOutcome> ProcessCapture(const Capture& capture);
  std::optional<ByteView> GetCaptureTemplate();
  /// The quality of the last probe, or which capture became the last enrolment template.
  BestCapture GetBestCapture() const { return bestCapture_; }

  /// Forgets the frames of the empty scene, and the captures of the template in progress.
  Status ResetCaptureSequence();
  /// Starts the stability test and the captures of the template in progress afresh.
  Status ResetCaptureCount();
  /// Adds a frame of the empty scene.
  Status AddFrameToHistory(ImageView image, int exposureLevel);

  /// Copies what the host supplies in place of the engine's own image and pose; a failure changes nothing.
  /// The image serves one capture. A given `CorrectionMode` is chosen with the block, and judges it; it
  /// takes effect only when the block is accepted.
  Status SetHostCaptureData(const HostCaptureData& data,
                            std::optional<uint32_t> correctionMode = std::nullopt);
  /// Empty when the host has supplied nothing.
  std::optional<HostCaptureData> GetHostCaptureData() const;
  /// Prepares an image and estimates its pose ahead of a capture, as if the host had supplied them.
  /// Unreported.
  std::optional<HostPoseOutcome> EstimateHostPose(ImageView image, const HostPoseRequest& request);

  // ---- Palm distance (distance_stage.cpp) ----

  /// The mean depth of the beam spots in millimetres; nothing when none is usable.
  Outcome<double> MeasureSpotDistance(ImageView distanceImage);
  /// Whether a distance image shows the hand where the last measurement found it.
  std::optional<SpotAgreement> CompareSpotDistance(ImageView distanceImage);
  /// Both are empty before a measurement.
  std::optional<BeamDepths> GetBeamDistances() const;
  std::optional<std::array<Vec2, kBeamCount>> GetBeamSpotPixels() const;
  DistanceRecords GetDistanceRecords() const;

  // ---- What the last capture left (capture_results.cpp) ----

  std::optional<ImageView> GetBinarisedImage();
  /// The hand mask while no copy kind is chosen.
  std::optional<ImageView> GetCorrectedCopy();
  std::optional<ImageView> GetLineImage();
  std::optional<ImageView> GetWorkingImage(WorkingImageKind which);
  std::optional<ImageView> GetHandMask();
  /// The dilated hand mask.
  std::optional<ImageView> GetMaskImage();
  std::optional<FrameCrop> GetCropBox();
  Status SetCropBox(const FrameCrop& crop);
  BlobCheckResult GetBlobCheckResult() const;
  /// Empty in state `BlobState::kNotChecked`.
  ImageView GetBlobCheckMask() const;
  /// Corrects another image of the same scene like the capture.
  std::optional<Image> MakeCorrectedCopy(ImageView source, CopyKind kind);
  std::optional<MaskRegionScore> MeasureMaskRegion();

  // ---- Services for the image checks (capture_results.cpp) ----

  std::optional<LabelledRegions> LabelComponents(ImageView image, LevelTest test);
  static AreaRatioParams InitAreaScoreParams() { return {}; }
  /// Unreported.
  std::optional<double> ScoreImagePair(ImageView a, ImageView b, const AreaRatioParams& params);

  // ---- Enrolment (enrolment_stage.cpp) ----

  /// Both at least 1. Discards what has been collected.
  Status SetEnrollCounts(int capturesPerTemplate, int templatesWanted);
  int GetTemplatesWanted() const { return enrolment_.TemplatesWanted(); }
  /// Takes a capture through all stages and keeps its template as a candidate.
  std::optional<CaptureOutcome> ProcessEnrollCapture(const Capture& capture);
  /// The templates, once all have been made.
  std::optional<std::span<const Candidate>> GetTemplateRecords();
  std::optional<ByteView> GetFirstCandidate();
  void DiscardEnrollResults() { enrolment_.Discard(); }

  /// Whether enrolment rates each capture with `CheckCaptureFeatures`.
  void SetSampleSlotFeature(bool on) { sampleSlotFeature_ = on; }
  /// What the next ratings compare with. An absent array keeps its values.
  void SetCaptureSlots(int32_t repeatCount, const std::optional<std::array<uint32_t, 3>>& values,
                       const std::optional<std::array<double, 3>>& tolerances);
  /// Rates the last capture by its template, which must be a two-stage one of a beam sensor.
  std::optional<QuantityRating> CheckCaptureFeatures(ByteView stream);
  /// Enters the first template's rating as sample `index` of `count`.
  void SetSlotEntry(int index, int count);
  /// Fails while a sample is unrated.
  std::optional<SampleSlots> GetSampleSlots();

  // ---- Matching (matching_stage.cpp) ----
  // A score is a negated distance: higher is more alike.

  /// Makes a copy of the template the reference of the following comparisons.
  Status PrepareMatchData(ByteView stream);
  void DiscardReferenceTemplate();
  /// Scores a template against the reference.
  std::optional<double> VerifyTemplate(ByteView probe);
  /// The two halves of a comparison by the hypothesis matchers.
  std::optional<MatchRecords> BuildProbeRecords(ByteView probe);
  std::optional<double> MatchRecordArray(std::span<const MatchRecord> probe);
  /// The scores of the first three record pairs of the last comparison.
  std::optional<std::array<double, 3>> GetMatchScores();

  /// A comparison ends at the first pair that scores above this.
  void SetMatchThreshold(double score) { matchParams_.earlyStopDistance = -score; }
  /// The key-point stage runs only for pairs that score below this.
  void SetSecondThreshold(double score) { matchParams_.secondStageLowerBound = -score; }
  /// The same two, given on the IC card's scale.
  void SetMatchThresholdScaled(double value);
  void SetSecondThresholdScaled(double value);
  void SetMatchOption(bool on) { matchParams_.momentSetting = on ? 1 : 0; }
  /// Restores the defaults of a mode from -1 to 4, and discards the reference. Only positive overrides count.
  Status SetMatchParamMode(int mode, int windowSpan = -1, int displacementRadius = -1);
  void SetFamilyMatchers(const FamilyMatchers& matchers);
  FamilyMatchers GetFamilyMatchers() const;
  uint32_t GetChosenMatcher() const { return matchParams_.chosenMatcher; }
  /// Accepts only `kPairDetailsOff`.
  Status SetPairDetailEnable(int enable);
  std::optional<const PairDetailTable*> GetPairDetailTable();

  // ---- Serialised templates (template_operations.cpp) ----

  /// The first two bytes, whether they are a known tag or not.
  std::optional<uint16_t> ReadTemplateTag(ByteView stream);
  /// Nothing for data that is no template.
  Outcome<FormatTag> GetTemplateFormatTag(ByteView stream);
  /// Also nothing for a template that needs a flag word and has none.
  Outcome<TemplateKind> GetTemplateFormat(ByteView stream);
  std::optional<PageType> GetFirstBlockType(ByteView stream);
  std::optional<bool> IsTwoStageTemplate(ByteView stream);
  std::optional<int> GetRecordFeatureCount(ByteView stream);
  Outcome<ItemSummary> GetTemplateItemSummary(ByteView stream);

  /// The flag word, in place. Unreported.
  std::optional<StreamFlagWord> GetTemplateBlobKind(ByteView stream);
  std::optional<StreamResult> SetTemplateBlobKind(std::span<const MutableByteView> streams, uint16_t word);

  /// The flag word and the extension, by way of decoding. Unreported.
  Outcome<uint16_t> GetTemplateDnum(ByteView stream);
  Outcome<EngineVector<Bytes>> SetTemplateDnum(std::span<const ByteView> streams, uint16_t word);
  Outcome<Bytes> GetTemplateExtension(ByteView stream);
  Outcome<EngineVector<Bytes>> SetTemplateExtension(std::span<const ByteView> streams, ByteView data);
  Outcome<EngineVector<Bytes>> RemoveTemplateExtension(std::span<const ByteView> streams);

  /// Extensions, in place.
  Outcome<ByteView> FindTemplateExtension(ByteView stream, ExtensionId id);
  std::optional<StreamResult> WriteTemplateExtensions(std::span<const MutableByteView> streams, ByteView data,
                                                      ExtensionId id);
  std::optional<StrippedTemplates> StripTemplateExtensions(std::span<const ByteView> streams);
  /// `CaptureInfoField::kAll` stamps the engine's settings and ignores the value.
  std::optional<StreamResult> SetCaptureInfo(MutableByteView stream, CaptureInfoField field,
                                             uint64_t value = 0);
  std::optional<CaptureInfoValue> GetCaptureInfo(ByteView stream, CaptureInfoField field);

  // ---- Smaller templates, and descriptors (compaction_operations.cpp) ----
  // The reductions give nothing when no try fits, or for data that is no template.

  /// See `SetTemplateMask`.
  Outcome<EngineVector<Bytes>> SetTemplateMaskRegion(std::span<const ByteView> streams,
                                                     const std::optional<MaskRectangle>& rectangle = {},
                                                     ImageView mask = {});
  /// The templates as polylines, in at most `budget` bytes together.
  Outcome<EngineVector<Bytes>> ReduceTemplateSet(std::span<const ByteView> streams, int budget,
                                                 ReductionSearch search);
  /// The template without up to `pruneLimit` loose chains.
  Outcome<Bytes> ReduceChainTemplate(ByteView stream, int pruneLimit);
  /// Reports, under the number of the operation, that it found nothing where its caller needs a result: no
  /// try met the budget. The reductions leave that unreported, because for a trial it is an answer.
  void ReportNothingFound(Operation operation);
  /// Captures of one hand as one small template.
  Outcome<CompactedTemplate> CompactTemplate(std::span<const ByteView> streams,
                                             const CompactOptions& options);
  /// The plain form of such a template, whether it was packed or not, in at most `capacity` bytes.
  std::optional<Bytes> UnpackTemplateCompactA(ByteView stream, size_t capacity = kMaxUnpackedSizeA);

  /// Compact form B. Unpacking gives at most `kMaxUnpackedSizeB` bytes, the header included.
  std::optional<Bytes> PackTemplateCompact(ByteView stream, const PackOptions& options = {});
  std::optional<Bytes> UnpackTemplateCompactB(ByteView stream, const PackOptions& options = {});

  /// The density of a template's lines. Nothing without a vein page and a line page.
  Outcome<IndexDescriptor> GetIndexDescriptors(ByteView stream);
  /// The density of the reference as the last comparison laid it on the probe, and that comparison's window.
  Outcome<MatchedDescriptors> GetTemplateIndexDescriptors();

  // ---- The 1:N index (index_operations.cpp) ----
  // An `IndexResult` has been reported when its status `IsCallFailure`.

  /// A copy of the template with an index of a positive type, which its flag word and its capture information
  /// announce.
  std::optional<Bytes> AppendIndexBlock(ByteView stream, int indexType);
  /// The same for type 1, leaving the capture information as it is.
  std::optional<Bytes> AppendIndexBlockPlain(ByteView stream);
  /// The same for one to four templates and a type of 1 to 4. All get the flag word of the first. The options
  /// serve type 4.
  std::optional<EngineVector<Bytes>> AppendIndexBlocks(std::span<const ByteView> streams, int indexType,
                                                       const CodedIndexOptions& options = {});

  /// Compares and scores a probe's index against those of one to four templates. Either may be an index
  /// record.
  IndexResult<IndexComparison> CompareIndex(std::span<const ByteView> enrolled, ByteView probe, int version);
  /// The unweighted distances of the blocks of version 1.
  IndexResult<IndexDistances> CompareIndexPlain(std::span<const ByteView> enrolled, ByteView probe);
  IndexResult<IndexComparison> CompareCodedIndex(std::span<const ByteView> enrolled, ByteView probe);

  /// 0 without an index; with `checkFormat` also for a template that index mode does not take.
  std::optional<int> GetTemplateIndexVersion(ByteView stream, bool checkFormat);
  /// The index records of one to four templates.
  IndexResult<EngineVector<Bytes>> ExtractIndex(std::span<const ByteView> streams, int version);
  /// A failure of the call answers `kInvalidArgument`, whatever its reported cause.
  IndexResult<IndexRecords> ExtractIndexSameVersion(std::span<const ByteView> streams);

  /// See `SetIndexWeights`.
  Status SetEngineIndexWeights(int version, bool clear, std::span<const uint32_t> values);
  /// Version 0 fails unreported.
  std::optional<std::span<const uint32_t>> GetEngineIndexWeights(int version);

  /// `PlotIndexPair` of the first enrolled index and the input. In a mode that plots both, several enrolled
  /// ones add `PlotIndexMean`. An unknown mode fails unreported.
  std::optional<IndexPlots> PlotIndexData(PlotMode mode, std::span<const ByteView> enrolled, ByteView input);
  /// The mask of a template's vein points. Unreported.
  IndexResult<Image> ParseTemplateImageInEngine(ByteView stream);

 private:
  enum class Purpose { kEnrolment, kVerification };

  /// A verdict, and whether it was the hand-pose stage that gave it. The numbers of the two stages overlap.
  struct StageVerdict {
    CaptureVerdict verdict;
    bool byPosture = false;
  };

  /// The template that the following comparisons are made against.
  struct Reference {
    Bytes stream;
    MatchRecords records;  ///< Empty until built.
  };

  /// What the last successful comparison found.
  struct LastMatch {
    MatchResult result;
    BlockRect blockRect;  ///< The window of the best pair, on the probe.
  };

  TemplateFormat Format() const { return {.version = matchingMode_, .flag = formatFlag_}; }

  /// Reports a refused argument, or a call in the wrong state.
  Failure Refuse(Operation operation, ErrorCode code = ErrorCode::kInvalidArgument,
                 std::source_location where = std::source_location::current());
  /// Hands out an image of the last capture; an empty one does not exist yet.
  std::optional<ImageView> HandOut(Operation operation, ImageView image,
                                   std::source_location where = std::source_location::current());

  Status EnsureShadingGains();
  Status LoadImage(ImageView source, Image& buffer, ErrorRecord& error);
  std::optional<CaptureVerdict> RunExposureStep(int* level);

  const DistanceResult* Measurement() const;

  Status EnsureCaptureContext();
  void DiscardCaptureContext();
  /// Takes a new correction mode, which the capture context was built for.
  void ApplyCorrectionMode(CorrectionMode mode);
  void DiscardExtractResult() { extractResult_ = {}; }
  void DiscardCaptureRecords();

  bool HasHostImage() const { return (hostFlags_ & kZelHostImage) != 0; }
  std::optional<CaptureVerdict> RunIlluminationStage(Operation operation, const Capture& capture);
  void ConsumeImage();
  std::optional<CaptureVerdict> RunHandPoseStage(Purpose purpose, ErrorRecord& error);
  std::optional<PoseVerdict> EstimatePose(ImageView image, uint32_t optionA, uint32_t optionB,
                                          ErrorRecord& error);
  void AttachHandPose();
  std::optional<StageVerdict> RunExtractionStages(const Capture& capture, Purpose purpose,
                                                  bool skipExtraction = false);
  std::optional<CaptureOutcome> KeepCandidate();

  Status BuildReferenceMatchData();
  Status SetPairMatchParams(ByteView probe, ByteView reference, ErrorRecord& error);
  PairDetailTable* EnabledPairDetails() { return pairDetails_.enable >= 0 ? &pairDetails_ : nullptr; }
  double KeepMatch(const MatchResult& result, std::span<const MatchRecord> probe);

  FailureReporter reporter_;
  uint32_t matchingMode_ = 0;
  uint32_t engineVersion_ = 0;
  bool formatFlag_ = false;

  Size imageSize_{640, 480};
  Image image_;        // The capture after the illumination stage, or the host's.
  Image secondImage_;  // The same for the ambient image; empty without one.
  ShadingProfile shadingProfile_;
  std::optional<ShadingGains> shadingGains_;
  SectorCheckParams sectorParams_;
  ExposureParams exposureParams_;
  ExposureState exposureState_;
  bool ambientNormalisation_ = true;

  uint32_t distanceMethod_ = 0;
  int spotThreshold_ = 80;  // The grey level from which a pixel of the distance image is beam light.
  int spotTolerance_ = 3;   // In millimetres.

  uint32_t hostFlags_ = 0;
  HandPoseResult handPose_{};
  bool handPoseEstimated_ = false;  // Or else it is the host's.
  HandPoseMode handPoseMode_ = HandPoseMode::kRequired;
  uint32_t handPoseOptionA_ = 0;
  uint32_t handPoseOptionB_ = 0;

  CaptureParams captureParams_;
  std::optional<CaptureContext> context_;
  ExtractParams extractParams_;
  ExtractResult extractResult_;
  MaskCheckParams maskCheckParams_;
  BestCapture bestCapture_;

  EnrolmentSlots enrolment_;
  bool sampleSlotFeature_ = false;
  QuantityReference quantityReference_;
  SampleSlotTable sampleSlots_;

  MatchParams matchParams_;
  Reference reference_;
  std::optional<LastMatch> lastMatch_;
  PairDetailTable pairDetails_;

  IndexWeights indexWeights_;
};

}  // namespace kel
