// A host that gets everything else wrong. The input edits the settings block, then scripts a session: flags,
// parameters, distorted images of a rendered hand and calls in any order, some of them short of memory.
#include <array>
#include <cstring>
#include <deque>
#include <limits>

#include "hostile_host.h"
#include "support/beam_sensor.h"
#include "support/random.h"

namespace kel::fuzz {
namespace {

using example::kCaptureHeight;
using example::kCaptureWidth;
using example::Record;

constexpr int kMaxSteps = 24;
constexpr int kMaxRatedFrames = 4;  // They take nearly all the time.
// An inclusive limit: DrawSettings lets through 0 to 4 workers.
constexpr uint32_t kMaxWorkers = 4;
constexpr uint32_t kIdentifierLimit = 170;  // Beyond the last flag and the last parameter.

/// The images of one hand, by `kZelPlane`.
using Scene = std::array<Block, kZelImagePlaneCount>;

// The images are returned in the order of kZelPlane. The first two planes are alike, as are the
// last two, while the third is a dimmer copy of the first: a grey of 200 becomes 1000 / 6 = 166.
Scene RenderScene(int identity, const palm::Shot& shot) {
  const palm::Palm hand(identity);
  const Block lit = palm::Render(hand, shot).pixels;
  const Block spots = palm::RenderDistanceImage(hand, shot).pixels;
  Block dimmed = lit;
  for (uint8_t& grey : dimmed) grey = static_cast<uint8_t>(grey * 5 / 6);
  return {lit, lit, dimmed, palm::RenderAmbient(hand, shot).pixels, spots, spots};
}

// SupplyPose takes its image from the last scene, so the order matters there.
std::vector<Scene> RenderScenes() {
  palm::Shot tilted;
  tilted.pose = {.x = 6, .distance = 68, .roll = 15, .tiltX = 12, .tiltY = -10};
  return {RenderScene(1, palm::RandomShot(1)), RenderScene(2, tilted)};
}

// Changes a rectangle, which is often the whole image.
void Distort(Block& pixels, Choices& choose) {
  const bool whole = !choose.OneIn(2);
  const uint32_t left = whole ? 0 : choose.Below(kCaptureWidth);
  const uint32_t top = whole ? 0 : choose.Below(kCaptureHeight);
  // The extra 1 keeps the rectangle from being empty, and the draw ends at the image's edge. In
  // the last column, Below(1) can give nothing but 0, and right equals the width.
  const uint32_t right = whole ? kCaptureWidth : left + 1 + choose.Below(kCaptureWidth - left);
  const uint32_t bottom = whole ? kCaptureHeight : top + 1 + choose.Below(kCaptureHeight - top);
  // Hands greyAt the position and the present grey, and stores the answer in place. Answers are
  // computed in 32 bits and cut to 255 here, so the effects below may overshoot.
  const auto paint = [&](auto greyAt) {
    for (uint32_t y = top; y < bottom; ++y) {
      for (uint32_t x = left; x < right; ++x) {
        uint8_t& grey = pixels[y * kCaptureWidth + x];
        grey = static_cast<uint8_t>(std::min<uint32_t>(greyAt(x, y, grey), UINT8_MAX));
      }
    }
  };

  const uint32_t a = choose.Byte();
  const uint32_t b = choose.Byte();
  // Runs from 1 to 32, and so can serve as a divisor.
  const uint32_t period = 1 + b % 32;
  // Shifts, zooms and turns read other pixels than the one they write. Without the copy they would
  // pick up pixels already painted.
  const Block before = pixels;
  // Coordinates are unsigned, so one left of or above the image wraps to a huge number and fails
  // the same test as one beyond the far edge. Both give black.
  const auto from = [&](uint32_t x, uint32_t y) {
    return x < kCaptureWidth && y < kCaptureHeight ? before[y * kCaptureWidth + x] : 0U;
  };
  // Seeded from the input, so that a replay gets the same noise.
  test::Random random(b);
  switch (choose.Below(8)) {
    case 0:  // shift
      // Moves by -256 to 254 pixels in steps of 2. With a = 100, column x reads column x - 56, so
      // the first 56 columns wrap and turn black.
      return paint([&](uint32_t x, uint32_t y, uint32_t) { return from(x + 2 * a - 256, y + 2 * b - 256); });
    case 1:  // zoom, each axis by itself
      return paint([&](uint32_t x, uint32_t y, uint32_t) {
        // The scale runs from 64/128 to 319/128. At a = 64 the column is x * 128 / 128 + 160 - 160
        // = x, and at b = 64 the row is likewise unchanged.
        return from(x * (64 + a) / 128 + 160 - a * 5 / 2, y * (64 + b) / 128 + 120 - b * 15 / 8);
      });
    case 2:  // mirror or quarter turn
      return paint([&](uint32_t x, uint32_t y, uint32_t) {
        // The turn swaps the axes. Columns below 80 would read a negative row, which wraps and
        // comes out black.
        return a % 2 == 0 ? from(kCaptureWidth - 1 - x, y) : from(y + 80, x - 80);
      });
    case 3:  // exposure
      // With a = 96 and b = 0 nothing changes. With a = 192 and b = 0, a grey of 150 becomes 300
      // and is cut to 255.
      return paint([&](uint32_t, uint32_t, uint32_t grey) { return grey * a / 96 + b / 8; });
    case 4:  // noise
      // Noise can only brighten, by at most 255 * 255 / 512 = 127.
      return paint([&](uint32_t, uint32_t, uint32_t grey) { return grey + random.Byte() * a / 512; });
    case 5:  // a grid of dark lines
      return paint([&](uint32_t x, uint32_t y, uint32_t grey) {
        // Lines are 3 pixels wide and 3 * period apart: a period of 4 darkens columns 0 to 2, 12
        // to 14 and so on. A period of 1 darkens the whole rectangle.
        return x / 3 % period == 0 || y / 3 % period == 0 ? grey * a / 256 : grey;
      });
    case 6:  // a field of spots
      return paint([&](uint32_t x, uint32_t y, uint32_t grey) {
        // Spots are squares of period pixels, repeated every four periods: a period of 5 covers
        // columns 0 to 4, 20 to 24 and so on.
        return x / period % 4 == 0 && y / period % 4 == 0 ? a : grey;
      });
    default:
      return paint([&](uint32_t, uint32_t, uint32_t) { return a; });
  }
}

// Near `usual`, or anything at all.
double DrawReal(Choices& choose, double usual) {
  using Limits = std::numeric_limits<double>;
  // Scales by 1 to almost 5, then adds -8 to almost 8. The added part is what moves a usual value
  // of 0, which scaling would leave alone.
  if (!choose.OneIn(2)) return usual * (1 + choose.Byte() / 64.0) + static_cast<int8_t>(choose.Byte()) / 16.0;
  const double size = choose.Among({0.0, 1.0, 0.01, 1e-9, 1e-300, 90.0, 1e3, 1e6, 3e9, 1e19, 1e300,
                                    Limits::infinity(), Limits::quiet_NaN()});
  return choose.OneIn(2) ? -size : size;
}

// Makes up to two edits. The same value may be drawn twice, and the second edit then starts from
// the first one's result. The span must not be empty.
void EditReals(std::span<double> values, Choices& choose) {
  for (uint32_t edits = choose.Below(3); edits > 0; --edits) {
    double& value = values[choose.Below(values.size())];
    value = DrawReal(choose, value);
  }
}

// Any word may change, except that the host does not ask for more threads or longer waits than we can afford.
ModuleSettings DrawSettings(Choices& choose) {
  // The members from curves up to compactPacking are kept out of the edits. The words before and
  // after them are drawn as if they were one run.
  constexpr size_t kTailStart = offsetof(ModuleSettings, compactPacking);
  constexpr size_t kHeadSize = offsetof(ModuleSettings, curves);
  constexpr size_t kTailSize = sizeof(ModuleSettings) - kTailStart;

  ModuleSettings settings = example::MakeExampleSettings();
  settings.captureChecks = choose.Below(2);
  settings.detectorChecks = choose.OneIn(4) ? choose.Below(4) : 0;
  if (choose.OneIn(8))
    example::SetThresholds(settings, {DrawReal(choose, 0), DrawReal(choose, 0), -0.2, -0.3, 0});
  for (uint32_t edits = choose.Below(12); edits > 0; --edits) {
    // An offset below kHeadSize is used as it is. One at or above it skips the gap, so kHeadSize
    // itself lands on kTailStart.
    const size_t at = sizeof(uint32_t) * choose.Below((kHeadSize + kTailSize) / sizeof(uint32_t));
    const uint32_t word = choose.Word();
    std::memcpy(reinterpret_cast<uint8_t*>(&settings) + (at < kHeadSize ? at : at - kHeadSize + kTailStart),
                &word, sizeof word);
  }
  // Must follow the edits, because one of them may have put any word here. The remainder by 5 is 0
  // to 4, so a word of 1003 leaves 3 workers.
  settings.workers.workerCount %= kMaxWorkers + 1;
  return settings;
}

// The constructor prepares a module, a run and a first capture, and Play then draws steps that
// share three records and the captures. Members are destroyed in reverse order, so the records go
// before the captures and the module that they were made with.
class Script {
 public:
  // Three scripts in four use sensor 2 or 3, and the rest draw any number from 0 to 11. Most of
  // the flags below are set to usual values in most scripts, so that many sessions get past the
  // early checks.
  Script(std::span<const Scene> scenes, Choices& choose)
      : choose_(choose),
        scenes_(scenes),
        module_(choose.OneIn(4) ? choose.Below(12) : 3 - choose.Below(2), DrawSettings(choose)) {
    ZelMatch_SetCallBack(module_, ReadCallbackData);
    if (!choose.OneIn(16)) Set(kZelParamCameraCalibration, test::RenderedCalibration());
    if (!choose.OneIn(4)) ZelMatch_SetFlags(module_, kZelFlagStabilityThreshold, UINT32_MAX);
    if (!choose.OneIn(4)) ZelMatch_SetFlags(module_, kZelFlagCapturesPerTemplate, 1);
    if (!choose.OneIn(4)) ZelMatch_SetFlags(module_, kZelFlagTemplatesPerEnrolment, 1 + choose.Below(2));
    ZelMatch_SetFlags(module_, kZelFlagCorrectionMode, choose.Below(3));
    for (const int32_t flag : {kZelFlagHostRunsChecks, kZelFlagHostCompletesCapture, kZelFlagSampleSlots,
                               kZelFlagProcessedImage, kZelFlagEnrolLineMapMode, kZelFlagVerifyLineMapMode}) {
      if (choose.OneIn(2)) ZelMatch_SetFlags(module_, flag, choose.Below(2));
    }
    if (choose.OneIn(3)) SetCalibration();
    BeginRun();
    // Process, Enrol and the check steps take the last capture without asking whether there is
    // one, so one must exist before Play.
    NewCapture();
  }

  void Play() {
    // Repeated entries are weights: SetFlag stands here three times in twenty, BeginRun once.
    constexpr std::array kSteps{
        &Script::Process,       &Script::Process,       &Script::Enrol,        &Script::Enrol,
        &Script::MakeTemplates, &Script::Match,         &Script::NewCapture,   &Script::NewCapture,
        &Script::CheckDistance, &Script::CheckImages,   &Script::CheckImages,  &Script::SetFlag,
        &Script::SetFlag,       &Script::SetFlag,       &Script::SetParameter, &Script::SetCalibration,
        &Script::SupplyPose,    &Script::RecordCommand, &Script::ShowRecord,   &Script::BeginRun};
    for (int step = 0; step < kMaxSteps && choose_.remaining_bytes() > 0; ++step) {
      // Lives for one pass of the loop, so a refusal meant for one step does not carry over to the
      // next.
      const test::RefusedAllocation refusal(choose_.OneIn(16) ? choose_.Word() : 0);
      (this->*kSteps[choose_.Below(kSteps.size())])();
    }
    ZelMatch_EndProcess(module_);
  }

 private:
  // Copies what it is handed, so that the sanitizer sees whether it is all there.
  static uint32_t ReadCallbackData(uint64_t, int32_t kind, const void* data) {
    // Finding the length reads the text up to its terminator.
    if (kind == kZelCallbackTrace) return static_cast<uint32_t>(std::strlen(static_cast<const char*>(data)));
    if (kind != kZelCallbackLog) return 0;
    const auto& block = *static_cast<const LogBlock*>(data);
    const auto* log = static_cast<const uint8_t*>(block.log);
    // Building the block reads all the bytes that the log claims to have, and returning the last
    // one puts the copy to use.
    return Block(log, log + block.size).back();
  }

  // States the size of the argument's own type, so the caller must pass exactly the type that the
  // parameter is laid out as. The block is a copy that ends with this call.
  template <typename Parameter>
  void Set(int32_t identifier, Parameter block) {
    ZelMatch_SetParams(module_, identifier, &block, sizeof block);
  }

  // Mostly the record that a sensible host would pass.
  Record& Usually(Record& usual) {
    // The draw covers all three records, so it may still come back to the usual one. Otherwise a
    // step gets a record that was filled for another purpose, or one that is still empty.
    return choose_.OneIn(8) ? *choose_.Among({&probe_, &samples_, &stored_}) : usual;
  }

  void BeginRun() {
    // One time in four the old run is left open, so that the next call begins a run inside
    // another.
    if (!choose_.OneIn(4)) ZelMatch_EndProcess(module_);
    ZelMatch_BeginProcess(module_,
                          static_cast<int32_t>(choose_.OneIn(16) ? choose_.Word() : 1 + choose_.Below(3)));
  }

  void SetFlag() {
    const auto flag =
        static_cast<int32_t>(choose_.OneIn(2) ? choose_.Below(kIdentifierLimit) : DrawCaptureFlag());
    // The pause is read but not set, since any word at all could make the session wait too long.
    if (flag != kZelFlagRetryPause) ZelMatch_SetFlags(module_, flag, choose_.Word());
    ZelMatch_GetFlags(module_, flag);
  }

  uint32_t DrawCaptureFlag() {
    return choose_.Among({kZelFlagTrace,
                          kZelFlagProcessedImage,
                          kZelFlagEnrolMode,
                          kZelFlagTemplatesPerEnrolment,
                          kZelFlagSensorKind,
                          kZelFlagHostRunsChecks,
                          kZelFlagFeatureSource,
                          kZelFlagCapturesPerTemplate,
                          kZelFlagHostCompletesCapture,
                          kZelFlagUseAmbientImage,
                          kZelFlagCompactPacking,
                          kZelFlagSensorOrientation,
                          kZelFlagEnrolLineMapMode,
                          kZelFlagVerifyLineMapMode,
                          kZelFlagDetectorChecks,
                          kZelFlagTemplateFormat,
                          kZelFlagCorrectionMode,
                          kZelFlagEnrolLineMapSetting,
                          kZelFlagVerifyLineMapSetting,
                          kZelFlagSampleSlots,
                          kZelFlagCaptureChecks,
                          kZelFlagShadingTable});
  }

  // The values arrive by copy, so edits do not reach the caller's array.
  template <size_t kCount>
  void SetReals(int32_t identifier, std::array<double, kCount> values) {
    EditReals(values, choose_);
    Set(identifier, values);
  }

  // Blocks that hold pointers cannot be left to chance, and those of the camera have a step of their own.
  void SetParameter() {
    const auto identifier = static_cast<int32_t>(
        choose_.Among({kZelParamTemplatesPerEnrolment, kZelParamAcceptanceScore, kZelParamReserved,
                       kZelParamMissCount, kZelParamCheckCalibration, kZelParamResultWords,
                       kZelParamFamilyMatchers, kZelParamSegmentCountLimits, kZelParamBestCaptures,
                       kZelParamIndexWeights, kZelParamOutputIndexDistances, kZelParamQuantityReference,
                       kZelParamSampleFlags, kZelParamRatioThreshold, kZelParamForeground}));
    // Asks for the parameter and then sets it at each size in turn. The block has exactly the
    // stated size, so an access beyond it shows.
    for (const uint32_t size : {1, 4, 8, 12, 16, 24, 68}) {
      Block block(size);
      ZelMatch_GetParams(module_, identifier, block.data(), &size);
      const uint32_t words[] = {choose_.Word(), choose_.Word()};
      // Two words alternate through the block, so a block of 12 bytes holds the first, the second
      // and the first again. A size of 1 has no room for a word and is sent back as the read left
      // it.
      for (size_t i = 0; i + sizeof(uint32_t) <= size; i += sizeof(uint32_t)) {
        std::memcpy(&block[i], &words[i / sizeof(uint32_t) % 2], sizeof(uint32_t));
      }
      ZelMatch_SetParams(module_, identifier, block.data(), size);
    }
  }

  void SetCalibration() {
    CameraCalibration calibration = test::RenderedCalibration();
    // The camera's values fill the front of the array and the rest stays 0.
    std::array<double, 28> intrinsics{};
    std::ranges::copy(calibration.camera, intrinsics.begin());
    switch (choose_.Below(8)) {
      case 0:
        return SetReals(kZelParamExposureModel, std::array{128.0, 0.0, 1.0});
      case 1:
        return SetReals(kZelParamCameraIntrinsics, intrinsics);
      case 2:
        return SetReals(kZelParamCheckCalibration, std::array{1.0, 1.0, 138.0});
      case 3:
        return Set(kZelParamForeground, ForegroundBlock{choose_.Word(), DrawReal(choose_, 0)});
      default:
        // The span is built from cameraCount, so this must come before the count itself may be
        // replaced below. Afterwards the count could reach far beyond the array.
        EditReals(std::span(calibration.camera, calibration.cameraCount), choose_);
        if (choose_.OneIn(2)) EditReals(calibration.beams, choose_);
        if (choose_.OneIn(16)) calibration.cameraCount = static_cast<int32_t>(choose_.Word());
        if (choose_.OneIn(16)) calibration.beamCount = static_cast<int32_t>(choose_.Word());
        return Set(kZelParamCameraCalibration, calibration);
    }
  }

  void SupplyPose() {
    ZelHandPose pose = kHeldPose;
    // The scale is a single number, wrapped as a span of one so that it can be edited like the
    // arrays.
    for (const std::span<double> values : std::initializer_list<std::span<double>>{
             pose.position, pose.angles, {&pose.scale, 1}, pose.beamDistances}) {
      if (choose_.OneIn(2)) EditReals(values, choose_);
    }
    for (int32_t* field :
         {&pose.side, &pose.handClass, &pose.narrowGaps, &pose.measuredBeamCount, &pose.handBox.left,
          &pose.handBox.right, &pose.handBox.top, &pose.handBox.bottom}) {
      if (choose_.OneIn(4)) *field = static_cast<int32_t>(choose_.Word());
    }
    const uint8_t* image = choose_.OneIn(8) ? nullptr : scenes_.back()[kZelPlanePalm].data();
    // Twice a number below 8 sets any mix of the three bits above the lowest, on top of the chosen
    // kind of pose.
    const uint32_t flags = choose_.Among({kZelHostPose, kZelHostPoseWithBox}) | 2 * choose_.Below(8);
    if (choose_.OneIn(2)) ZelMatch_SetFlags(module_, kZelFlagCorrectionMode, 1 + choose_.Below(2));
    Set(kZelParamHostCaptureData, HostCaptureData{flags, choose_.OneIn(16) ? nullptr : &pose, image, image});
    Process();
  }

  void NewCapture() {
    // A copy, because distortions must not build up in the scenes that later inputs share.
    Scene scene = scenes_[choose_.Below(scenes_.size())];
    for (uint32_t edits = choose_.Below(4); edits > 0; --edits) {
      Distort(scene[choose_.OneIn(2) ? choose_.Below(scene.size()) : kZelPlanePalm], choose_);
    }
    ZelCapture capture{kCaptureWidth, kCaptureHeight, choose_.Byte(), 0, {55, 55, 55, 0, 55}};
    for (size_t plane = 0; plane < scene.size(); ++plane) {
      // A plane that is passed over keeps its null pointer.
      if (!choose_.OneIn(16)) capture.planes[plane] = scene[plane].data();
    }
    if (choose_.OneIn(4)) {
      capture.captureValues[choose_.Below(kZelCaptureValueCount)] = static_cast<uint16_t>(choose_.Word());
    }
    if (choose_.OneIn(16)) {
      // The size may shrink, even to 0, but not grow, because the planes hold no more than a full
      // image of pixels.
      capture.width = static_cast<uint16_t>(choose_.Word() % (kCaptureWidth + 1));
      capture.height = static_cast<uint16_t>(choose_.Word() % (kCaptureHeight + 1));
    }
    // From here on the edits go to the stored capture and no longer to the description it was
    // built from. Its header may then state a width or a plane size that does not match its
    // images.
    const CaptBioDataPtrs fields = captures_.emplace_back(capture).Fields();
    *fields.replaceMark = choose_.OneIn(4);
    if (choose_.OneIn(32)) *fields.width = static_cast<uint16_t>(choose_.Word());
    if (choose_.OneIn(32)) fields.planeSizes[choose_.Below(scene.size())] /= 2;
  }

  void Process() {
    // Enrol shares this counter, so a script passes four frames at most through both together.
    // Steps beyond that return without a call.
    if (++ratedFrames_ > kMaxRatedFrames) return;
    const InputBIR capture = captures_.back().Input();
    ZelMatch_Process(module_, &capture, Usually(probe_).Output());
  }

  void Enrol() {
    if (++ratedFrames_ > kMaxRatedFrames) return;
    Record& record = Usually(samples_);
    // Each preparation is skipped at times, so that a capture also meets a record or an engine
    // still in the state of the last one.
    if (!choose_.OneIn(4))
      ZelMatch_ProcessSub(module_, kZelCommandRearmRecord, record.Output(), nullptr, nullptr);
    if (choose_.OneIn(2))
      ZelMatch_CreateTemplateSub(module_, kZelEnrolResetEngine, nullptr, nullptr, nullptr);
    InputBIR capture = captures_.back().Input();
    InputBIR samples = record.Input();
    ZelMatch_CreateTemplate(module_, &capture, &samples, record.Output());
    // The call above was handed the record to write to, so the view of it is taken again before
    // the samples are read.
    samples = record.Input();
    ZelMatch_CreateTemplateSub(module_, choose_.OneIn(8) ? kZelEnrolRejectCapture : kZelEnrolCompleteCapture,
                               &capture, &samples, nullptr);
  }

  void MakeTemplates() { stored_ = TryMakeTemplates(module_, Usually(samples_)); }

  void Match() {
    const Record& probe = Usually(probe_);
    // May be the very record used as the probe, which compares a record with itself. In the
    // gallery below, a draw of stored_ or samples_ puts the same record in twice.
    const Record& enrolled = *choose_.Among({&samples_, &stored_, &probe_});
    if (choose_.OneIn(2)) {
      TryIdentify(module_, probe, probe_, std::array{enrolled.Get(), stored_.Get(), samples_.Get()}, choose_);
    } else {
      TryVerify(module_, probe, enrolled, choose_);
    }
    TryDescriptors(module_, choose_);
  }

  void CheckDistance() {
    const BIRHandle capture = captures_.back().Handle();
    int32_t usable = 0;
    const auto check = choose_.Among({ZelMatch_DistImageCheck, ZelMatch_DistImageCheck2});
    const uint32_t code =
        check(module_, &capture, choose_.OneIn(4) ? nullptr : Usually(probe_).Output(), &usable);
    // The flag starts at 0, so a call that fails has to leave it alone or clear it.
    Expect(code == kZelOk || usable == 0, "no usable distance beside an error code");
  }

  void CheckImages() {
    // One time in 32 the checks get the probe record where a capture belongs.
    BIRHandle capture = choose_.OneIn(32) ? probe_.Handle() : captures_.back().Handle();
    int32_t result = 0;
    // Passes one frame through the module first if no step has tried to yet, so that the checks do
    // not always meet a module that has seen none.
    if (ratedFrames_ == 0) Process();
    for (uint32_t commands = 1 + choose_.Below(3); commands > 0; --commands) {
      const auto command =
          choose_.Among({kZelCommandRunAllChecks, kZelCommandCheckCapture, kZelCommandPrepareChecks,
                         kZelCommandCheckIntensityRatio, kZelCommandCheckHasImagePair,
                         kZelCommandCheckQuality, kZelCommandCheckImageDifference});
      ZelMatch_ProcessSub(module_, static_cast<int32_t>(command), &capture, &result, nullptr);
    }
  }

  void RecordCommand() { TryRecordCommand(module_, *choose_.Among({&samples_, &probe_, &stored_}), choose_); }

  void ShowRecord() {
    // Half of the time the bitmap has half the bytes that the image needs. The call is told the
    // true size and must keep within it.
    Block bitmap(LLCGetBmpSize(kCaptureWidth, kCaptureHeight) / (1 + choose_.Below(2)));
    ZelRecordStatus status{};
    uint32_t made = 0;
    ZelMatch_GetBIRInfo2(module_, choose_.Among({&probe_, &samples_})->Get(),
                         static_cast<uint32_t>(bitmap.size()), bitmap.data(), &status, &made);
    ZelMatch_ProcessSub(module_, kZelCommandDeliverLogs, nullptr, nullptr, nullptr);
  }

  Choices& choose_;
  std::span<const Scene> scenes_;
  example::Session module_;
  // Adding to the end of a deque leaves the earlier elements where they are, so what refers to an
  // older capture stays valid.
  std::deque<example::Capture>
      captures_;  ///< All of them, because a record shows the last one that it was given.
  // Made from module_, which must therefore be declared earlier.
  Record probe_{module_};
  Record samples_{module_};
  Record stored_{module_};
  int ratedFrames_ = 0;
};

// Rendered on the first call and kept for the whole process. Scripts hold a view of the scenes and
// copy one before changing it.
const std::vector<Scene>& Scenes() {
  static const std::vector<Scene> kScenes = RenderScenes();
  return kScenes;
}

}  // namespace
}  // namespace kel::fuzz

// The fixtures take seconds, which must not count against the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kel::fuzz::Scenes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kel::fuzz;
  Choices choose(data, size);
  // The script is a temporary that ends with this statement, so its records, captures and module
  // are released inside the lambda.
  PlayWithoutLeaks([&] { Script(Scenes(), choose).Play(); });
  return 0;
}
