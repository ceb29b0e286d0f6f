// A committed record of what the library makes of rendered palms: the pixels' hashes, the stored bytes of
// each palm's templates and probe, and every number that verification and identification hand back for them.
#pragma once

namespace exchange {

/// Writes this build's reference to `path`.
void WriteReference(const char* path);

/// Compares this build with the reference at `path`, prints each difference, and answers whether there was
/// none. The scores are those of the reference's own templates and probes, so that they show a change of the
/// matching apart from a change of what is stored.
bool CheckReference(const char* path);

}  // namespace exchange
