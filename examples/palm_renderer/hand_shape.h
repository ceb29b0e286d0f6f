#pragma once

#include <array>
#include <cstdint>

#include "palm_renderer/vectors.h"

namespace palm {

/// Points of a hand's outline. Fingers are counted from the index finger.
struct Landmarks {
  Point thumbTip;
  Point thumbGap;                   ///< The bottom of the gap between thumb and index finger.
  std::array<Point, 3> fingerGaps;  ///< The bottoms of the gaps between the fingers.
  std::array<Point, 4> fingerTips;  ///< Above the image at the usual distances.
  Point indexEdge;                  ///< The index finger's outer edge, level with the finger gaps.
  Point littleEdge;                 ///< The little finger's outer edge, level with the finger gaps.
  Point wristThumbSide;
  Point wristFarSide;

  /// The same landmarks with `map` applied to each.
  template <typename Map>
  [[nodiscard]] Landmarks Mapped(Map map) const {
    Landmarks out = *this;
    for (Point* point : {&out.thumbTip, &out.thumbGap, &out.indexEdge, &out.littleEdge, &out.wristThumbSide,
                         &out.wristFarSide}) {
      *point = map(*point);
    }
    for (Point& point : out.fingerGaps) point = map(point);
    for (Point& point : out.fingerTips) point = map(point);
    return out;
  }
};

/// The outline of one person's left hand, fingers up and thumb on the left, in palm millimetres: a palm about
/// 86 mm wide, a wrist of about 72 mm and a forearm without end.
class HandShape {
 public:
  explicit HandShape(uint64_t identity);

  /// The distance from the outline: negative inside the hand, and exact only near the outline.
  [[nodiscard]] double SignedDistance(Point point) const;

  /// Locates the landmarks on the outline.
  [[nodiscard]] Landmarks FindLandmarks() const;

 private:
  /// A tapered stroke with round ends.
  struct Limb {
    Point from;
    Point to;
    double fromRadius = 0;
    double toRadius = 0;

    [[nodiscard]] double SignedDistance(Point point) const;
    [[nodiscard]] Point Tip() const;
  };

  [[nodiscard]] double PalmDistance(Point point) const;
  [[nodiscard]] Point EdgeFrom(Point inside, Point direction) const;
  [[nodiscard]] Point GapBottom(Point inGap) const;

  double left_ = 0;  ///< The palm's rounded box.
  double right_ = 0;
  double top_ = 0;
  double bottom_ = 0;
  std::array<Limb, 4> fingers_;
  Limb thumbBall_;
  Limb thumb_;
  Limb forearm_;
};

}  // namespace palm
