// A host that sets and reads parameters with blocks of any size. Each block is a heap block of exactly the
// size that the call states, so that the sanitizer sees any byte read or written beyond it. The input picks
// the sensor, the identifiers, the sizes and the edits to a block that would otherwise be sound.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "hostile_host.h"
#include "support/beam_sensor.h"

namespace kel::fuzz {
namespace {

constexpr uint32_t kBeamSensor = 3;
constexpr int kMaxSteps = 128;
constexpr uint32_t kMaxSize = 1024;         // Beyond every layout.
constexpr uint32_t kIdentifierLimit = 170;  // Beyond the last parameter.

template <typename T>
Block BytesOf(const T& value) {
  Block bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

/// A parameter's layout, and a block for it that a careful host might send.
struct Layout {
  int32_t identifier;
  Block usual;
  bool lenient = false;  ///< A block of another size may be ignored rather than refused.
  /// Which sensors read the block. The others read none of it, and answer `kZelOk` whatever its size.
  enum class ReadBy { kBoth, kPlain, kBeams } readBy = ReadBy::kBoth;
};

std::vector<Layout> MakeLayouts() {
  const CameraCalibration calibration = test::RenderedCalibration();
  std::array<double, 28> intrinsics{};
  std::copy_n(calibration.camera, calibration.cameraCount, intrinsics.begin());
  return {
      {kZelParamExposureModel, BytesOf(std::array{128.0, 0.0, 1.0}), false, Layout::ReadBy::kPlain},
      {kZelParamCameraIntrinsics, BytesOf(intrinsics), false, Layout::ReadBy::kPlain},
      {kZelParamTemplatesPerEnrolment, BytesOf(uint32_t{3})},
      {kZelParamAcceptanceScore, BytesOf(-0.2083), true},
      {kZelParamReserved, BytesOf(uint32_t{0}), true},
      {kZelParamMissCount, BytesOf(uint32_t{2}), true},
      {kZelParamCameraCalibration, BytesOf(calibration), false, Layout::ReadBy::kBeams},
      {kZelParamAbortCallback, Block(sizeof(ZelAbortCallback)), true},
      {kZelParamCheckCalibration, BytesOf(CheckCalibration{1.0, 1.0, 138.0}), true},
      {kZelParamResultWords, BytesOf(std::array<uint32_t, 3>{})},
      {kZelParamFamilyMatchers, BytesOf(std::array<uint32_t, 4>{1, 1, 1, 1})},
      {kZelParamHostCaptureData, BytesOf(HostCaptureData{kZelHostImage, nullptr, nullptr, nullptr})},
      {kZelParamSegmentCountLimits, BytesOf(std::array<uint16_t, 4>{10, 400, 10, 400})},
      {kZelParamBestCaptures, BytesOf(std::array<uint32_t, 2>{})},
      {kZelParamIndexWeights, BytesOf(IndexWeightBlock{})},
      {kZelParamOutputIndexDistances, BytesOf(uint32_t{1})},
      {kZelParamQuantityReference, BytesOf(std::array<uint32_t, 3>{100, 100, 100})},
      {kZelParamSampleFlags, Block(4 * sizeof(uint32_t))},
      {kZelParamRatioThreshold, BytesOf(1.0), true},
      {kZelParamForeground, BytesOf(ForegroundBlock{20, 0.1}), true},
  };
}

const std::vector<Layout>& Layouts() {
  static const std::vector<Layout> kLayouts = MakeLayouts();
  return kLayouts;
}

/// What a host capture block may point to.
struct CaptureData {
  ZelHandPose pose = kHeldPose;
  Block image = Block(size_t{example::kCaptureWidth} * example::kCaptureHeight, 120);
};

/// A block of exactly `size` bytes on the heap, even of none.
class HeapBlock {
 public:
  HeapBlock(const Block& bytes, uint32_t size) : bytes_(new uint8_t[size]), size_(size) {
    std::fill_n(bytes_.get(), size, 0);
    std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), size), bytes_.get());
  }

  uint8_t* Data() const { return bytes_.get(); }
  uint32_t Size() const { return size_; }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t size_;
};

class Host {
 public:
  explicit Host(Choices& choose)
      : choose_(choose),
        beams_(choose.OneIn(2)),
        module_(beams_ ? kBeamSensor : example::Session::kPlainSensor) {
    if (choose.OneIn(2)) ZelMatch_SetFlags(module_, kZelFlagSampleSlots, 1);
    if (choose.OneIn(2)) ZelMatch_SetFlags(module_, kZelFlagTemplatesPerEnrolment, 1 + choose.Below(5));
    if (choose.OneIn(2)) ZelMatch_SetFlags(module_, kZelFlagCorrectionMode, choose.Below(3));
    if (choose.OneIn(2)) ZelMatch_BeginProcess(module_, static_cast<int32_t>(1 + choose.Below(3)));
  }

  void Play() {
    for (int step = 0; step < kMaxSteps && choose_.remaining_bytes() > 0; ++step) {
      const std::vector<Layout>& layouts = Layouts();
      const Layout* layout = choose_.OneIn(4) ? nullptr : &layouts[choose_.Below(layouts.size())];
      const int32_t identifier = layout != nullptr ? layout->identifier : DrawIdentifier();
      const uint32_t usualSize = layout != nullptr ? static_cast<uint32_t>(layout->usual.size()) : 4;
      const uint32_t size = DrawSize(usualSize);
      Block bytes = layout != nullptr ? layout->usual : Block{};
      bytes.resize(size);
      for (uint32_t edits = choose_.Below(4); edits > 0 && size > 0; --edits)
        bytes[choose_.Below(size)] = choose_.Byte();
      if (identifier == kZelParamHostCaptureData) PointToCaptureData(bytes);

      const HeapBlock block(bytes, size);
      if (choose_.OneIn(2)) {
        Set(identifier, block, layout);
      } else {
        const uint32_t stated = block.Size();
        ZelMatch_GetParams(module_, identifier, block.Data(), &stated);
      }
    }
    ZelMatch_EndProcess(module_);
  }

 private:
  int32_t DrawIdentifier() {
    return static_cast<int32_t>(choose_.OneIn(4) ? choose_.ConsumeIntegral<uint32_t>()
                                                 : choose_.Below(kIdentifierLimit));
  }

  // The usual size, a little more or less, or any size at all.
  uint32_t DrawSize(uint32_t usual) {
    switch (choose_.Below(6)) {
      case 0:
        return usual;
      case 1:
        return usual + 1 + choose_.Below(16);
      case 2:
        return choose_.Among<uint32_t>({0, 1, 2, 4, 8, 12, 16, 24, 32});
      case 3:
        return choose_.Below(kMaxSize + 1);
      default:
        return usual - std::min(usual, 1 + choose_.Below(usual));
    }
  }

  // The pointers of a host capture block, where its size has room for them, are null or sound.
  void PointToCaptureData(Block& bytes) {
    static const CaptureData kData;
    const auto point = [&](size_t at, const void* target) {
      if (at + sizeof target > bytes.size()) return;
      if (choose_.OneIn(4)) target = nullptr;
      std::memcpy(&bytes[at], &target, sizeof target);
    };
    point(offsetof(HostCaptureData, pose), &kData.pose);
    point(offsetof(HostCaptureData, image), kData.image.data());
    point(offsetof(HostCaptureData, boxImage), kData.image.data());
  }

  void Set(int32_t identifier, const HeapBlock& block, const Layout* layout) {
    const uint32_t code = ZelMatch_SetParams(module_, identifier, block.Data(), block.Size());
    // The library keeps the block's address itself as the callback; it must not outlive the block.
    if (identifier == kZelParamAbortCallback) ZelMatch_SetParams(module_, identifier, nullptr, block.Size());
    if (layout == nullptr || layout->lenient || block.Size() >= layout->usual.size()) return;
    const bool read =
        layout->readBy == Layout::ReadBy::kBoth || (layout->readBy == Layout::ReadBy::kBeams) == beams_;
    if (read) {
      Expect(code != kZelOk, "a block too short for its layout is refused");
    } else {
      Expect(code == kZelOk, "a sensor that ignores a block answers kZelOk whatever its size");
    }
  }

  Choices& choose_;
  bool beams_;
  example::Session module_;
};

}  // namespace
}  // namespace kel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kel::fuzz;
  Choices choose(data, size);
  PlayWithoutLeaks([&] { Host(choose).Play(); });
  return 0;
}
