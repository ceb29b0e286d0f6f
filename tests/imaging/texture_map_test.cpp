#include "imaging/texture_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/images.h"

namespace kel {
namespace {

/// How much the disc's pixels inside the image differ from its centre, rising.
std::vector<int> DiscDifferences(const Image& image, int x, int y) {
  std::vector<int> differences;
  for (int dy = -3; dy <= 3; ++dy) {
    for (int dx = -3; dx <= 3; ++dx) {
      if (dx * dx + dy * dy >= 12 || !image.Contains(x + dx, y + dy)) continue;
      differences.push_back(std::abs(image(x + dx, y + dy) - image(x, y)));
    }
  }
  std::ranges::sort(differences);
  return differences;
}

int NoiseLevel(const Image& image, const Image& mask, int x0, int y0, int x1, int y1) {
  std::vector<int> levels;
  int scanned = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      if (scanned++ % 7 == 0 && mask(x, y) != 0)
        levels.push_back(std::clamp(DiscDifferences(image, x, y)[24] - 1, 7, 22));
    }
  }
  std::ranges::sort(levels, std::greater());
  return levels.size() < 10 ? 22 : levels[levels.size() / 10 - 1];
}

Image DirectTextureMap(const Image& image, const Image& mask) {
  const int w = image.Width();
  const int h = image.Height();
  const int levels[] = {
      NoiseLevel(image, mask, 3, 3, w / 2, h / 2), NoiseLevel(image, mask, w / 2, 3, w - 3, h / 2),
      NoiseLevel(image, mask, 3, h / 2, w / 2, h - 3), NoiseLevel(image, mask, w / 2, h / 2, w - 3, h - 3)};
  return test::MakePlane(image.GetSize(), [&](int x, int y) {
    if (mask(x, y) == 0) return 0;
    const int right = std::clamp(x, w / 4, 3 * w / 4) - w / 4;
    const int left = 3 * w / 4 - w / 4 - right;
    const int down = std::clamp(y, h / 4, 3 * h / 4) - h / 4;
    const int up = 3 * h / 4 - h / 4 - down;
    const int tolerance =
        ((left * levels[0] + right * levels[1]) * up + (left * levels[2] + right * levels[3]) * down) /
        ((left + right) * (up + down));
    const std::vector<int> differences = DiscDifferences(image, x, y);
    const auto similar = std::ranges::count_if(differences, [&](int d) { return d <= tolerance; });
    return std::max(25 - static_cast<int>(similar * 37 / std::ssize(differences)), 0);
  });
}

TEST(TextureMap, EqualsTheDirectCount) {
  test::Random random(1);
  for (int round = 0; round < 40; ++round) {
    const int longest = round % 2 == 0 ? 9 : 70;
    const Size size{random.Int(2, longest), random.Int(2, longest)};
    // The noise grows across the image, so that the quadrants differ.
    const Image image =
        test::MakePlane(size, [&](int x, int y) { return random.Int(0, x / 4 + y / 6 + 3 * (round % 9)); });
    const Image mask = test::RandomMask(random, size, 0.8);
    ASSERT_EQ(CalcTextureMap(image, mask), DirectTextureMap(image, mask)) << round;
  }
}

// Widths around those at which whole rows of discs are counted together, and bands of rows outside the mask.
TEST(TextureMap, EqualsTheDirectCountAtBlockWidths) {
  test::Random random(2);
  for (const Size size : {Size{15, 9}, Size{16, 7}, Size{17, 12}, Size{19, 8}, Size{31, 10}, Size{32, 11},
                          Size{35, 14}, Size{48, 20}}) {
    const Image image = test::MakePlane(size, [&](int x, int y) { return random.Int(0, 8 + x + 2 * y); });
    const Image mask =
        test::MakePlane(size, [&](int, int y) { return y % 5 == 1 ? 0 : random.Int(0, 1) * 255; });
    ASSERT_EQ(CalcTextureMap(image, mask), DirectTextureMap(image, mask))
        << size.width << " x " << size.height;
  }
}

// Black beside the sides, so that pixels beyond the image would pass as similar to the pixels there, at the
// widths at which the blocks of sixteen discs nearest the two sides overlap.
TEST(TextureMap, CountsOnlyTheDiscPixelsInsideTheImageAtNarrowBlockWidths) {
  for (const int width : {16, 17, 18, 19, 20}) {
    const Size size{width, 12};
    const Image image =
        test::MakePlane(size, [&](int x, int y) { return x < 3 || x >= width - 3 ? 0 : 150 + 5 * y; });
    const Image mask(size, kMaskSet);
    ASSERT_EQ(CalcTextureMap(image, mask), DirectTextureMap(image, mask)) << width;
  }
}

TEST(TextureMap, MarksAThinLineAndNothingElse) {
  const Size size{40, 30};
  const Image image = test::MakePlane(size, [](int x, int) { return x == 20 ? 60 : 120; });
  const Image texture = CalcTextureMap(image, Image(size, kMaskSet));
  for (int x = 0; x < size.width; ++x) EXPECT_EQ(texture(x, 15), x == 20 ? 25 - 7 : 0) << x;
}

}  // namespace
}  // namespace kel
