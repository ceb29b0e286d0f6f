// Ten thousand distinct rendered palms, enrolled for index mode, and fresh probes of some of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

/// Making the gallery takes minutes on all cores, so it is kept as gallery.bin in the build folder. That file
/// is made anew when it is damaged, or when its first palm no longer enrols to the same bytes.
const Gallery& TheGallery();

}  // namespace kel::bench
