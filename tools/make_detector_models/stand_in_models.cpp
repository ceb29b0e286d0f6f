#include "stand_in_models.h"

#include <algorithm>
#include <bit>

#include "base/byte_stream.h"
#include "base/numeric.h"

namespace kel::tools {
namespace {

// The first six points of the first shape of model 0 are fixed, on both sides.
constexpr std::array<std::array<PixelPosition, 6>, kThumbSides.size()> kFixedPoints{{
    {{{10, 38}, {15, 29}, {17, 16}, {24, 12}, {27, 12}, {33, 11}}},
    {{{55, 39}, {51, 29}, {48, 16}, {40, 12}, {38, 12}, {32, 11}}},
}};

// The learnt shapes are brought into line with those: they are larger than a rendered hand at its usual
// distance, and have the near flank of the first gap here.
constexpr double kTemplateScale = 1.15;
constexpr palm::Point kTemplateFlank{24, 11.8};
constexpr int kMirrorSum = 65;

DetectorModel CommonSettings() {
  DetectorModel model;
  model.searchRadii.fill({3, 3});
  model.searchRadii[kIndexEdge] = model.searchRadii[kLittleEdge] = {3, 1};
  model.bottomBand = {0.9, 1.1};
  model.topBand = {1.1, 0.7};
  model.searchGrid = {kSearchGrid, {7, 7}};
  model.fineGrid = {{128, 96}, {15, 15}};
  return model;
}

DetectorModel LenientSettings() {
  DetectorModel model = CommonSettings();
  model.type = DetectorModelType::kLenient;
  model.partCount = kBasicPartCount;
  model.cornerThresholds = {40, 40, 40};
  model.gradientThresholds = {75, 70, 70, 75};
  model.leftBand = model.rightBand = {0.8, 1.1};
  model.kernelPairCount = 2;
  model.thumbGapReachOut = 0.3;
  model.thumbGapReachIn = 0.2;
  return model;
}

DetectorModel StrictSettings() {
  DetectorModel model = CommonSettings();
  model.type = DetectorModelType::kStrict;
  model.partCount = kMaxPartCount;
  model.subtractsAmbient = true;
  model.cornerThresholds = {30, 30, 30};
  model.gradientThresholds = {60, 60, 60, 60};
  model.borderDistanceThreshold = 12;
  model.searchRadii[kThumbBase] = {3, 1};
  std::fill(model.searchRadii.begin() + kFarSideUpper, model.searchRadii.end(), Size{1, 1});
  model.leftBand = model.rightBand = {0.8, 1.3};
  model.kernelPairCount = 1;
  model.thumbGapReachOut = model.thumbGapReachIn = 0.1;
  return model;
}

void AddTemplates(const LearntShapes& shapes, DetectorModel& model) {
  const palm::Point flank = shapes.front().front().points[kFirstGapNear];
  for (int shape = 0; shape < kShapeCount; ++shape) {
    auto& [left, right] = model.templates[shape];
    for (int part = 0; part < model.partCount; ++part) {
      const palm::Point point =
          kTemplateFlank + kTemplateScale * (shapes[shape].front().points[part] - flank);
      left.points[part] = {Round(point.x), Round(point.y)};
      right.points[part] = {kMirrorSum - Round(point.x), Round(point.y)};
    }
  }
}

void AddKernels(const LearntShapes& shapes, DetectorModel& model) {
  for (const auto& sides : shapes) {
    for (int part = 0; part < model.partCount; ++part) {
      for (const LearntShape& shape : sides) {
        for (const auto& turned : shape.byTurn) {
          model.kernels.push_back(model.kernelPairCount == 1 ? shape.overall[part] : turned[part]);
        }
      }
    }
  }
}

uint64_t Bits(double value) { return std::bit_cast<uint64_t>(value); }
uint32_t Bits(float value) { return std::bit_cast<uint32_t>(value); }

void WriteSettings(const DetectorModel& model, ByteWriter& out) {
  out.Write(model.type, model.partCount, uint32_t{model.subtractsAmbient});
  for (const int32_t threshold : model.cornerThresholds) out.Write(threshold);
  for (const int32_t threshold : model.gradientThresholds) out.Write(threshold);
  out.Write(model.borderDistanceThreshold);
  for (const Size radii : std::span(model.searchRadii).first(model.partCount)) {
    out.Write(radii.width, radii.height);
  }
  for (const BandFractions band : {model.bottomBand, model.topBand, model.leftBand, model.rightBand}) {
    out.Write(Bits(band.inner), Bits(band.outer));
  }
  out.Write(model.kernelPairCount, Bits(model.thumbGapReachOut), Bits(model.thumbGapReachIn),
            uint32_t{!model.kernels.empty()});
}

void WriteTemplates(const DetectorModel& model, int scale, ByteWriter& out) {
  for (const auto& sides : model.templates) {
    for (const ShapeTemplate& shape : sides) {
      for (const auto [x, y] : std::span(shape.points).first(model.partCount))
        out.Write(scale * x, scale * y);
    }
  }
}

void WriteKernel(const Patch& kernel, ByteWriter& out) {
  out.Write(Bits(float{kPatchSide}), Bits(float{kPatchSide}));
  for (const float coefficient : kernel) out.Write(Bits(coefficient));
}

Bytes Store(const DetectorModel& model) {
  ByteWriter out;
  WriteSettings(model, out);
  WriteTemplates(model, 1, out);
  WriteTemplates(model, kFineCellsPerCell, out);
  for (const auto& [size, window] : {model.searchGrid, model.fineGrid}) {
    out.Write(size.width, size.height, window.width, window.height);
  }
  out.Write(kKernelRecordLength);
  for (const Appearance& pair : model.kernels) {
    WriteKernel(pair.intensity, out);
    WriteKernel(pair.gradient, out);
  }
  return out.Take();
}

}  // namespace

Bytes MakeStandInModel(int index, const LearntShapes& shapes) {
  DetectorModel model = index == 0 ? LenientSettings() : StrictSettings();
  AddTemplates(shapes, model);
  if (index == 0) {
    for (size_t side = 0; side < kFixedPoints.size(); ++side) {
      std::ranges::copy(kFixedPoints[side], model.templates.front()[side].points.begin());
    }
  }
  AddKernels(shapes, model);
  return Store(model);
}

}  // namespace kel::tools
