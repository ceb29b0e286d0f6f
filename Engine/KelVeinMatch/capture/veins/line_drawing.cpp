/*
 * Turns line strengths into grey levels, either as a picture of their own or as darkening of an
 * existing one. Both ways first derive one gain from the strongest line under the mask, so levels
 * are relative to that line and do not compare between images. The mask must have the field's
 * size, because both are walked with the same index.
 */
#include "capture/veins/line_drawing.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "imaging/grey_levels.h"

namespace kel {
namespace {

constexpr SourceFile kFile{56};

constexpr int kOutsideField = -1;

/// Grey levels per unit of strength, such that the strongest line of the mask spans them all.
double CalcStrengthGain(LineFieldView field, ImageView mask) {
  double strongest = 0;
  for (size_t i = 0; i < mask.Pixels().size(); ++i) {
    if (mask.Pixels()[i] != 0) strongest = std::max(strongest, field.Pixels()[i].SquaredStrength());
  }
  // Squares suffice for the search, so one root is taken here: a strongest vector of (3, 4) gives
  // 255 / 5 = 51 levels per unit. Without any strength the divisor is 1, which avoids dividing by
  // zero.
  return kMaxGrey / std::sqrt(strongest > 0 ? strongest : 1.0);
}

/// Takes one axis of the copy to that of the field, which covers `length` of the copy's `extent` from
/// `start`.
struct AxisMap {
  int64_t copySide = 0;
  int64_t fieldSide = 0;
  int64_t extent = fieldSide;
  int64_t start = 0;
  int64_t length = fieldSide;

  // Divisions come late to keep precision, and 64 bits give the products room. With copy side 200,
  // extent 100, start 20, and length and field side 60, position 100 gives (3000 - 1200) / 60 =
  // 30. The result can lie outside the field, so the caller must test it.
  int operator()(int position) const {
    if (length == 0) return kOutsideField;
    return static_cast<int>((position * extent * fieldSide / copySide - start * fieldSide) / length);
  }
};

}  // namespace

Image MakeLineImage(ImageView lines, LineFieldView field) {
  const double gain = CalcStrengthGain(field, lines);
  Image grey(lines.GetSize());
  std::ranges::transform(
      lines.Pixels(), field.Pixels(), grey.Pixels().begin(), [gain](uint8_t set, LineVector line) {
        if (set == 0) return uint8_t{0};
        // A set pixel whose strength rounds to 0 still gets 1, or it would look like background.
        return std::max(Round<uint8_t>(std::sqrt(line.SquaredStrength()) * gain), uint8_t{1});
      });
  return grey;
}

Status DrawLineStrength(MutableImageView copy, LineFieldView field, ImageView mask,
                        const std::optional<FieldPlacement>& placement, ErrorRecord& error) {
  if (copy.Empty()) return Fail(kFile, ErrorCode::kInvalidArgument, error);
  AxisMap column{copy.Width(), field.Width()};
  AxisMap row{copy.Height(), field.Height()};
  if (placement) {
    // The placement is in reduced pixels and the field has half that size, hence the halving of
    // region and crop.
    const auto& [region, crop] = *placement;
    column = {copy.Width(), field.Width(), region.width / 2, crop.x / 2, crop.width / 2};
    row = {copy.Height(), field.Height(), region.height / 2, crop.y / 2, crop.height / 2};
  }

  const double gain = CalcStrengthGain(field, mask);
  for (int y = 0; y < copy.Height(); ++y) {
    const int fieldY = row(y);
    for (int x = 0; x < copy.Width(); ++x) {
      const int fieldX = column(x);
      if (!mask.Contains(fieldX, fieldY) || mask(fieldX, fieldY) == 0) continue;
      const int darkening = Truncate(std::sqrt(field(fieldX, fieldY).SquaredStrength()) * gain);
      copy(x, y) = static_cast<uint8_t>(std::max(copy(x, y) - darkening, 0));
    }
  }
  return kOk;
}

}  // namespace kel
