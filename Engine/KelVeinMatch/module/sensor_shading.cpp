/*
 * Picks the column and row gain profiles for a sensor and turns them to its mounting. A measured
 * pair serves one combination of kind and table, sensors with beams get a symmetric curve chosen
 * by the parity of their kind, and the others get none.
 */
#include "module/sensor_shading.h"

#include <algorithm>
#include <array>

namespace kel {
namespace {

/// Completes a symmetric profile from its first half, which ends with the middle point.
constexpr ProfileGains Mirrored(const std::array<uint16_t, kGainProfilePoints / 2 + 1>& half) {
  ProfileGains gains{};
  std::ranges::copy(half, gains.begin());
  // The reverse iterator writes the same half from the far end, so 22 values fill 43 points. Both
  // copies write the middle one, index 21, with the same value.
  std::ranges::copy(half, gains.rbegin());
  return gains;
}

constexpr ProfileGains kEvenKindGains =
    Mirrored({1831, 1879, 1926, 1973, 2018, 2061, 2103, 2145, 2188, 2231, 2276,
              2320, 2360, 2396, 2430, 2462, 2490, 2511, 2527, 2539, 2547, 2550});
constexpr ProfileGains kOddKindGains =
    Mirrored({1837, 1890, 1943, 1995, 2047, 2097, 2146, 2192, 2235, 2276, 2315,
              2353, 2387, 2418, 2446, 2472, 2495, 2514, 2530, 2541, 2548, 2550});

/// The one sensor without beams whose shading has been measured, and the table that selects the measurement.
constexpr uint32_t kMeasuredKind = 2;
constexpr uint32_t kMeasuredTable = 4;
constexpr SensorShading kMeasuredShading{
    .columns = {1782, 1833, 1907, 1920, 1973, 2044, 2087, 2130, 2196, 2253, 2307, 2364, 2423, 2473, 2512,
                2550, 2550, 2550, 2550, 2550, 2539, 2526, 2495, 2477, 2445, 2409, 2361, 2302, 2240, 2195,
                2123, 2052, 1998, 1948, 1905, 1821, 1783, 1745, 1680, 1630, 1593, 1572, 1533},
    .rows = {2211, 2237, 2243, 2249, 2290, 2284, 2285, 2303, 2324, 2338, 2370, 2399, 2439, 2463, 2468,
             2485, 2517, 2517, 2529, 2550, 2550, 2550, 2550, 2532, 2509, 2478, 2440, 2381, 2336, 2285,
             2243, 2202, 2159, 2132, 2089, 2064, 2023, 1998, 1972, 1981, 1955, 1929, 1936}};

ProfileGains Reversed(ProfileGains gains) {
  std::ranges::reverse(gains);
  return gains;
}

// Each step of `orientation` swaps the axes and reverses one of them, so two steps reverse both.
// For the measured pair, orientation 1 gives columns that start with 2211 and rows that start with
// 1533. Values other than 1 to 3 count as upright.
SensorShading Turned(const SensorShading& upright, uint32_t orientation) {
  switch (orientation) {
    case 1:
      return {upright.rows, Reversed(upright.columns)};
    case 2:
      return {Reversed(upright.columns), Reversed(upright.rows)};
    case 3:
      return {Reversed(upright.rows), upright.columns};
    default:
      return upright;
  }
}

}  // namespace

std::optional<SensorShading> ChooseSensorShading(const SensorState& sensor) {
  // Has to precede the beam test, which would turn this sensor away.
  if (sensor.kind == kMeasuredKind && sensor.shadingTable == kMeasuredTable) {
    return Turned(kMeasuredShading, sensor.orientation);
  }
  if (!sensor.HasBeams()) return std::nullopt;
  // Both axes get the same symmetric curve, so the result is equal for every orientation.
  const ProfileGains& gains = sensor.kind % 2 == 0 ? kEvenKindGains : kOddKindGains;
  return Turned({gains, gains}, sensor.orientation);
}

}  // namespace kel
