// The public headers compile as C, and a C host links against both libraries.
#include "zel_companion.h"
#include "zel_match.h"

uint32_t RunEmptyVerificationFromC(const ModuleSettings* settings) {
  ZelModule module = NULL;
  uint32_t code = ZelMatch_InitModule(&module, 0, kZelSensorPlain, settings, 0);
  if (code == kZelOk) code = ZelMatch_BeginProcess(module, kZelProcessVerify);
  if (code == kZelOk) code = ZelMatch_EndProcess(module);
  ZelMatch_FreeModule(module);
  return code;
}
