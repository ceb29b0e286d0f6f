// Shows a black capture to the library, and expects it to be turned down.
#include <stdio.h>
#include <stdlib.h>
#include <zel_companion.h>
#include <zel_match.h>

static void Check(uint32_t code, const char* step) {
  if (code == kZelOk) return;
  fprintf(stderr, "%s failed with %u\n", step, (unsigned)code);
  exit(EXIT_FAILURE);
}

int main(void) {
  static const ModuleSettings settings;
  static const uint8_t black[640 * 480];

  ZelModule module = NULL;
  Check(ZelMatch_InitModule(&module, 0, 2, &settings, 0), "creating the module");
  Check(ZelMatch_BeginProcess(module, kZelProcessVerify), "beginning the run");

  const ZelCapture planes = {.width = 640, .height = 480, .planes = {black}};
  BIRHandle capture = 0;
  Check(Zel_CreateCaptureBIR(&planes, &capture), "making the capture");

  const InputBIR input = {.form = kZelInputHandle, .record = &capture};
  BIRHandle probe = 0;
  BIR* record = NULL;
  ZelRecordStatus status;
  Check(ZelMatch_Process(module, &input, &probe), "rating the capture");
  Check(Zel_GetBIRFromHandle(probe, &record), "finding the probe");
  Check(ZelMatch_GetBIRInfo(module, kZelInfoStatus, record, &status, NULL), "reading the status");

  Check(ZelMatch_ProcessSub(module, kZelCommandReleaseRecord, &probe, NULL, NULL), "releasing the probe");
  Zel_FreeBIR(capture);
  Check(ZelMatch_EndProcess(module), "ending the run");
  ZelMatch_FreeModule(module);
  return status.type == kZelStatusRejected ? EXIT_SUCCESS : EXIT_FAILURE;
}
