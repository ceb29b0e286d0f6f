/*
 * Both entry points check their input with IsCorrectable and then build a PostureModel, whose
 * constructor draws the grid and derives one gain for the whole frame. From there a pixel takes
 * one path: a record goes into See, which poses and projects it and samples the frame, and Grey
 * turns the sighting into a byte. The working images use the grid pixel for pixel, while the
 * copies pick records from it by integer scaling.
 */
#include "geometry/correction/posture_correction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/numeric.h"
#include "geometry/camera/lens.h"
#include "geometry/correction/posture_grid.h"
#include "geometry/correction/sampling.h"
#include "geometry/correction/working_grid.h"
#include "geometry/pose/hand_model.h"
#include "geometry/pose/model_pose.h"

namespace kel {
namespace {

constexpr SourceFile kFile{13};

/// The tilt about y is applied a fifth larger than it was estimated.
constexpr double kSideTiltFactor = 1.2;

constexpr int kGainSampleStep = 4;
constexpr int kBrightestSample = 240;
constexpr double kSubstituteDepth = 49.5;

// The finite check and the pose both use this result, so the values tested are the values applied.
// An estimate of 10 degrees about y becomes 12.
PoseParameters ToParameters(const HandPoseResult& pose) {
  return {ToRadians(pose.angles[0]), ToRadians(pose.angles[1]) * kSideTiltFactor,
          ToRadians(pose.angles[2]), pose.scale,
          pose.position[0],          pose.position[1],
          pose.position[2]};
}

// Must pass before a PostureModel is built, because that constructor dereferences the three
// pointers and the surface untested. The equal output size also lets CorrectByPostureModel index
// the grid with output coordinates.
bool IsCorrectable(const CorrectionInput& input, const CorrectionModels& models) {
  if (models.pose == nullptr || models.geometry == nullptr || models.distance == nullptr) return false;
  const GridMapping layout = PostureGridLayout(models.pose->side);
  return models.distance->surface && input.HasArea() && input.crop == layout.box &&
         input.output == layout.output &&
         std::ranges::all_of(ToParameters(*models.pose), [](double value) { return std::isfinite(value); });
}

/// What the frame shows of one point of the model.
struct Sighting {
  Vec2 position;      // In the frame.
  double brightness;  // The grey value there, as it would be at the point's standard distance.
};

/// The posed model in front of one frame.
class PostureModel {
 public:
  PostureModel(const CorrectionInput& input, const CorrectionModels& models)
      : input_(input),
        sensor_(models.geometry->camera),
        lens_(models.distance->surface->camera),
        pose_(ToParameters(*models.pose), SetupHandModel(models.pose->side).Centre()),
        grid_(BuildPostureGrid(models.pose->side)),
        gain_(CalcPostureGain()) {}

  const PostureGrid& Grid() const { return grid_; }

  // Nothing for an empty record, and for a point that the pose puts behind the camera or outside the frame.
  std::optional<Sighting> See(PostureRecord record) const {
    if (record.Empty()) return std::nullopt;
    const Vec3 model = record.Point();
    const Vec3 posed = pose_.Point(model);
    if (!(posed.z > 0)) return std::nullopt;
    const Vec2 onSensor = sensor_.focalLength * posed.Xy() / posed.z;
    const Vec2 at = DistortPoint({onSensor.x / sensor_.pitch.x, onSensor.y / sensor_.pitch.y}, lens_);
    const ImageView frame = input_.frame;
    // The sampler would fade a position outside the frame, but here it counts as unseen. Negating
    // the whole test refuses NaN as well.
    if (!(at.x >= 0 && at.x < frame.Width() && at.y >= 0 && at.y < frame.Height())) return std::nullopt;
    // Undoes the inverse-square loss of light: a point posed at 60 mm whose standard distance is
    // 50 mm gets 3600 / 2500 = 1.44, so a sample of 200 becomes 288, too large for a byte until
    // the gain is applied.
    const double falloff = SquaredNorm(posed) / SquaredNorm(model);
    return Sighting{at, SampleBilinearFaded(frame, at, input_.fadeWidth) * falloff};
  }

  uint8_t Grey(const Sighting& sighting) const { return Truncate<uint8_t>(sighting.brightness * gain_); }

  uint8_t Grey(PostureRecord record) const {
    const auto sighting = See(record);
    return sighting ? Grey(*sighting) : 0;
  }

 private:
  // Dims a palm that the correction for distance would saturate.
  double CalcPostureGain() const {
    // Looks at every fourth column and row, which for side 0 is 70 · 69 = 4830 of 77280 records. A
    // brightest value of 300 gives a gain of 0.8; at 240 or below the gain is 1, so a dark palm is
    // not brightened.
    int brightest = 0;
    for (int y = 0; y < grid_.Height(); y += kGainSampleStep) {
      for (int x = 0; x < grid_.Width(); x += kGainSampleStep) {
        const auto sighting = See(grid_(x, y));
        if (sighting) brightest = std::max(brightest, Truncate(sighting->brightness));
      }
    }
    return brightest > kBrightestSample ? double{kBrightestSample} / brightest : 1;
  }

  CorrectionInput input_;
  CameraModel sensor_;
  CameraModel lens_;
  ModelPose pose_;
  PostureGrid grid_;
  // Must stay the last member: its initialiser runs See over the grid and so reads the members
  // above.
  double gain_;
};

// Rounds to the nearest reduced pixel, so a point inside the frame can still fail. With 640
// reduced columns at scale 1, x = 639.6 rounds to column 640, and the output pixel keeps its grey
// value without a valid mark.
bool IsInReducedFrame(Vec2 position, const CorrectionInput& input) {
  const Vec2 reduced = position / input.scale;
  return input.ReducedSize().Contains(Truncate(reduced.x + 0.5), Truncate(reduced.y + 0.5));
}

void CopyCrop(const PostureModel& model, MutableImageView copy) {
  const PostureGrid& grid = model.Grid();
  for (int y = 0; y < copy.Height(); ++y) {
    for (int x = 0; x < copy.Width(); ++x) {
      copy(x, y) = model.Grey(grid(x * grid.Width() / copy.Width(), y * grid.Height() / copy.Height()));
    }
  }
}

/// A pixel of the copy spans `step` pixels of the frame.
void CopyWhole(const PostureModel& model, const CorrectionInput& input, int step, MutableImageView copy) {
  const PostureGrid& grid = model.Grid();
  // The crop in pixels of the copy. For side 0 and step 4 it is {35, 19, 84, 82}, and copy column
  // 77 takes grid column 280 · (77 − 35) / 84 = 140.
  const Box crop{input.crop.x / step, input.crop.y / step, input.crop.width / step, input.crop.height / step};
  const Vec2 centre = PixelPoint(input.frame.Width() / 2, input.frame.Height() / 2);
  for (int y = 0; y < copy.Height(); ++y) {
    const int row = grid.Height() * (y - crop.y) / crop.height;
    for (int x = 0; x < copy.Width(); ++x) {
      const int column = grid.Width() * (x - crop.x) / crop.width;
      const bool onPalm = grid.Contains(column, row) && !grid(column, row).Empty();
      // Off the palm, the record lies on a plane at the substitute depth. See poses it like a
      // model point, so the background moves with the hand.
      copy(x, y) = model.Grey(onPalm ? grid(column, row)
                                     : BackProject(step * PixelPoint(x, y) - centre, kSubstituteDepth));
    }
  }
}

}  // namespace

std::optional<WorkingImages> CorrectByPostureModel(const CorrectionInput& input,
                                                   const CorrectionModels& models, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!IsCorrectable(input, models)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const PostureModel model(input, models);
  const Size frame = input.frame.GetSize();
  const double bandX = EdgeBandWidth(kWideEdgeBand, frame.width, input.output.width);
  const double bandY = EdgeBandWidth(kWideEdgeBand, frame.height, input.output.height);

  WorkingImages working = MakeWorkingImages(input.output);
  for (int y = 0; y < input.output.height; ++y) {
    for (int x = 0; x < input.output.width; ++x) {
      const auto sighting = model.See(model.Grid()(x, y));
      if (!sighting) continue;
      const Vec2 at = sighting->position;
      const bool inEdgeBand =
          IsInEdgeBand(at.x, frame.width, bandX) || IsInEdgeBand(at.y, frame.height, bandY);
      working.image(x, y) = model.Grey(*sighting);
      working.validMask(x, y) = IsInReducedFrame(at, input) ? kMaskSet : 0;
      working.edgeMask(x, y) = inEdgeBand ? kMaskSet : 0;
    }
  }
  return working;
}

Status PostureCorrectedCopy(const CorrectionInput& input, CopyKind kind, const CorrectionModels& models,
                            Size size, Image& copy, ErrorRecord& error) {
  const StageScope stage(kFile, error);
  if (!IsCorrectable(input, models)) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  const PostureModel model(input, models);
  // Old contents of a buffer that already fits do not matter, since both copy functions write
  // every pixel.
  if (copy.GetSize() != size) copy = Image(size);
  if (ShowsWholeRegion(kind)) {
    CopyWhole(model, input, kind == CopyKind::kWhole ? kPostureCopyFactor : 1, copy);
  } else {
    CopyCrop(model, copy);
  }
  return kOk;
}

}  // namespace kel
