#include "host/probe.h"

#include "host/session.h"

namespace example {

Record ProcessProbe(ZelModule module, const Capture& capture) {
  const InputBIR input = capture.Input();
  Record probe(module);
  Check(ZelMatch_Process(module, &input, probe.Output()), "ZelMatch_Process");

  // The library wants to see the hand twice in one place. A live sensor would deliver its next frame here.
  if (probe.Status().guidance == kZelGuidanceHoldStill) {
    Check(ZelMatch_Process(module, &input, probe.Output()), "ZelMatch_Process");
  }
  return probe;
}

}  // namespace example
