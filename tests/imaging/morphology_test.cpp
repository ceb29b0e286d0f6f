/*
 * Checks square and disk morphology against a direct look at every pixel under the element. One
 * helper serves as the reference for both shapes: dilation asks whether the element holds a set
 * pixel, erosion whether it holds no clear one. The disk tests add a box that limits the work, the
 * search for a band of rows to work on, and the arguments that are refused.
 */
#include "imaging/morphology.h"

#include <gtest/gtest.h>

#include "base/numeric.h"
#include "imaging/disk_morphology.h"
#include "support/images.h"

namespace kel {
namespace {

enum class Element { kSquare, kDisk };

/// Whether the element around (x, y) holds a pixel of the image that is set, or one that is clear.
bool Holds(const Image& mask, Element element, int radius, int x, int y, bool set) {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      // A disk of radius 2 keeps (2, 0) and (1, 1) but not (2, 1), as 5 exceeds 4.
      if (element == Element::kDisk && Square(dx) + Square(dy) > Square(radius)) continue;
      // Pixels outside the image count as neither set nor clear, so the border alone does not
      // erode a region.
      if (mask.Contains(x + dx, y + dy) && (mask(x + dx, y + dy) != 0) == set) return true;
    }
  }
  return false;
}

Image SparseOrDenseMask(test::Random& random) {
  // With at most 6 percent of the pixels set, or clear, neither operation wipes out nearly every
  // mask.
  const double share = random.Real(0, 0.06);
  return test::RandomMask(random, test::RandomSize(random, 36), random.Chance(0.5) ? share : 1 - share);
}

TEST(Morphology, DilationAndErosionEqualBruteForce) {
  test::Random random(1);
  for (int round = 0; round < 100; ++round) {
    const Image mask = SparseOrDenseMask(random);
    const int passes = random.Int(1, 3);
    ASSERT_EQ(DilateMask(mask, passes), test::MakeMask(mask.GetSize(), [&](int x, int y) {
                // Several passes must equal one square whose radius is the number of passes.
                return Holds(mask, Element::kSquare, passes, x, y, true);
              }));
    ASSERT_EQ(ErodeMask(mask, passes), test::MakeMask(mask.GetSize(), [&](int x, int y) {
                return !Holds(mask, Element::kSquare, passes, x, y, false);
              }));
  }
}

TEST(DiskMorphology, EqualsBruteForce) {
  test::Random random(2);
  for (int round = 0; round < 100; ++round) {
    const Image mask = SparseOrDenseMask(random);
    const int radius = random.Int(1, 6);
    // The corner lies in the first third, so at least one column and one row remain for the box.
    Box box{random.Int(0, mask.Width() / 3), random.Int(0, mask.Height() / 3)};
    box.width = random.Int(1, mask.Width() - box.x);
    box.height = random.Int(1, mask.Height() - box.y);
    const auto inBox = [&](int x, int y) {
      return Size{box.width, box.height}.Contains(x - box.x, y - box.y);
    };
    const Image eroded = test::MakeMask(mask.GetSize(), [&](int x, int y) {
      // The box limits which pixels are written, not which are read: the disk still sees the mask
      // outside it.
      return inBox(x, y) && !Holds(mask, Element::kDisk, radius, x, y, false);
    });

    const DiskElement disk = *MakeDisk(radius);
    ASSERT_EQ(ErodeInRect(mask, disk, box), eroded);
    ASSERT_EQ(DilateInRect(mask, disk, box), test::MakeMask(mask.GetSize(), [&](int x, int y) {
                return inBox(x, y) && Holds(mask, Element::kDisk, radius, x, y, true);
              }));
    ASSERT_EQ(MorphDisk(mask, disk, box), test::MakeMask(mask.GetSize(), [&](int x, int y) {
                // An opening: the eroded image is dilated again. This second step is not held to
                // the box, so the result may reach past it by the radius.
                return Holds(eroded, Element::kDisk, radius, x, y, true);
              }));
  }
}

TEST(DiskMorphology, FindsTheBandsOfLongRuns) {
  const Image mask = test::DrawMask({"##.##.",  //
                                     ".####.",  //
                                     "..###.",  //
                                     ".#####",  //
                                     "..##..",  //
                                     "......"});
  // Rows 1 to 3 have runs of three or more, and columns 2 to 4 are common to them, which gives the
  // box.
  EXPECT_EQ(MorphDiskRows(mask, 3, 3, 2), (Box{2, 1, 3, 3}));
  EXPECT_EQ(MorphDiskRows(mask, 3, 1, 0), (Box{2, 1, 3, 3})) << "a band may start just after the point";
  // Row 4 is already below the band, and column 0 is two columns left of it, one more than the gap
  // accepted above.
  EXPECT_FALSE(MorphDiskRows(mask, 3, 3, 4));
  EXPECT_FALSE(MorphDiskRows(mask, 3, 0, 2));
}

TEST(DiskMorphology, RefusesUnusableArguments) {
  const Image mask({160, 120}, kMaskSet);
  EXPECT_FALSE(MakeDisk(0));
  EXPECT_FALSE(MakeDisk(60));
  // The mask is set throughout, so a lack of long runs cannot be the reason for the refusal.
  EXPECT_FALSE(MorphDiskRows(mask, 60, 80, 60));
  // The box is one column wider than the image. Dereferencing the disk relies on 59 being an
  // accepted radius, just below the refused 60.
  EXPECT_FALSE(MorphDisk(mask, *MakeDisk(59), {0, 0, 161, 120}));
  EXPECT_FALSE(MorphDisk(mask, *MakeDisk(59), {5, 5, 0, 1}));
}

}  // namespace
}  // namespace kel
