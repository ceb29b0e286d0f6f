#include "host/index_mode.h"

#include "host/session.h"

namespace example {

void EnableIndexMode(ZelModule module) {
  const auto set = [&](int32_t flag, uint32_t value) {
    Check(ZelMatch_SetFlags(module, flag, value), "ZelMatch_SetFlags");
  };
  // The index serves two-stage templates, and records of exactly two of them.
  set(kZelFlagEnrolLineMapMode, 1);
  set(kZelFlagVerifyLineMapMode, 1);
  set(kZelFlagTemplatesPerEnrolment, kZelIndexedTemplates);
  // An enrolment appends the index only while it packs its templates.
  set(kZelFlagCompactPacking, 1);
}

}  // namespace example
