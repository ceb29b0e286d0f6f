// Ten thousand distinct rendered palms, enrolled for index mode, and fresh probes of some of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "beam_sensor.h"

namespace kel::bench {

inline constexpr size_t kGallerySize = 10000;
/// Probe i shows the palm at position i times this.
inline constexpr size_t kProbeSpacing = 10;

/// What `example::Record::FromData` takes.
using RecordData = std::vector<uint8_t>;

struct Gallery {
  std::vector<RecordData> candidates;  ///< Unpacked.
  std::vector<RecordData> probes;
};

/// One thread's enrolment station, which enrols palms and makes probes as the gallery's are made.
class Station {
 public:
  Station();

  /// The unpacked record of the palm at `position`.
  RecordData Enrol(const palm::Palm& hand, size_t position) const;

  RecordData MakeProbe(const palm::Palm& hand, size_t position) const;

 private:
  BeamSession module_;
};

/// Making the gallery takes minutes on all cores, so it is kept as gallery.bin in the build folder. That file
/// is made anew when it is damaged, or when its first palm no longer enrols to the same bytes.
const Gallery& TheGallery();

}  // namespace kel::bench
