#pragma once

#include <cstdint>
#include <vector>

#include "palm_renderer/hand_map.h"
#include "palm_renderer/hand_shape.h"
#include "palm_renderer/veins.h"

namespace palm {

/// Seen from the sensor with the fingers up, a left hand has its thumb on the left.
enum class Hand { kLeft, kRight };

/// A round dark spot planted on the skin.
struct Mark {
  Point centre;       ///< Palm millimetres.
  double radius = 2;  ///< Millimetres.
  double depth = 60;  ///< Grey levels.
};

/// What to vary on one person's hand. None of it changes the outline (but for mirroring) or the mottling.
struct PalmOptions {
  Hand hand = Hand::kLeft;  ///< The right hand is the mirror image of the left, veins included.
  double veinContrast = 1;  ///< Scales the veins' depth. 0 is the vein-free control, which keeps `Veins()`.
  double mottling = 1.5;    ///< Amplitude of the skin's blotches, in grey levels.
  std::vector<Mark> marks;
};

/// One synthetic hand, flat, with everything that stays the same from shot to shot. Making one costs about as
/// much as a shot and holds 2 MB; it is only read afterwards, so threads may share it.
class Palm {
 public:
  explicit Palm(uint64_t identity, const PalmOptions& options = {});

  /// The true veins, in palm millimetres.
  [[nodiscard]] const std::vector<Vein>& Veins() const { return veins_; }

  /// The true landmarks, in palm millimetres.
  [[nodiscard]] Landmarks FindLandmarks() const;

  /// Millimetres from the outline, negative on the hand.
  [[nodiscard]] float SignedDistance(Point point) const { return outline_.Sample(OnLeftHand(point)); }

  /// The grey level of a point of the hand under nominal light.
  [[nodiscard]] float Grey(Point point) const {
    const Point left = OnLeftHand(point);
    return skin_.Sample(left) - darkening_.Sample(left) / kDarkeningPerGrey;
  }

 private:
  static constexpr float kDarkeningPerGrey = 256;

  /// Mirrors the points of a right hand, in either direction: the maps always hold a left one.
  [[nodiscard]] Point OnLeftHand(Point point) const { return {mirror_ * point.x, point.y}; }

  void PaintSkin(uint64_t identity, double mottling);
  void PaintVein(const Vein& vein, double contrast);
  void PaintMark(const Mark& mark);

  double mirror_;
  HandShape shape_;
  std::vector<Vein> veins_;
  HandMap<float, 1> outline_;
  HandMap<float, 1> skin_;
  HandMap<uint16_t, 4> darkening_;
};

}  // namespace palm
