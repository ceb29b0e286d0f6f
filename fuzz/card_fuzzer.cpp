// Any bytes as the records of a card: every step answers, and the steps agree with the whole check.
#include <algorithm>
#include <cstdlib>

#include "host/matching.h"
#include "host/probe.h"
#include "host/session.h"
#include "palm_renderer/renderer.h"

namespace {

// Plays one fuzz input against the card matching calls along three paths: one step, two steps, and
// the whole check that takes only the far word. The input's bytes are laid over this struct, so
// the order of its fields decides which bytes drive what. All paths share one module, prepared by
// a single real comparison, and any broken agreement aborts.
struct Input {
  uint32_t farWord;
  uint32_t tameWeights;  ///< Odd brings the weights into range, which chance would hardly do.
  BMatchInfo info;
  uint8_t cardVector[kZelCardVectorSize];
};

void Require(bool condition) {
  if (!condition) std::abort();
}

// The limits need the weights and the threshold of a comparison.
void CompareOnce(ZelModule module) {
  const palm::Image image = palm::Render(palm::Palm(1));
  const example::Capture capture(example::Planes{.palm = image.pixels});
  const example::Run run(module, kZelProcessIdentify);
  const example::Record probe = example::ProcessProbe(module, capture);
  const example::Record enrolled = example::Record::FromData(module, probe.Data());
  example::Identify(module, probe, {&enrolled, 1});

  uint8_t vector[kZelCardVectorSize];
  int32_t length = 0;
  Require(ZelMatch_ProcessSub(module, kZelCommandMakeDescriptors, &length, vector, nullptr) == kZelOk);
}

// The verdict call must pass the emulated card's answer on unchanged: accepted 1 gives matched 1,
// and 0 gives 0.
bool MatchInOneStep(ZelModule module, const Input& in) {
  uint16_t count = 0;
  int32_t sum = 0;
  const uint32_t accepted = ZelMatch_IccEmuVerify0(module, in.info.vector, in.cardVector, in.info.weights,
                                                   nullptr, &count, &sum, &in.info.param);
  uint32_t matched = 0;
  Require(ZelMatch_VerifyMatchSub0(module, sum, count, accepted, nullptr, &matched) == kZelOk);
  Require(accepted <= 1 && matched == accepted);
  return matched != 0;
}

bool MatchInTwoSteps(ZelModule module, const Input& in) {
  uint16_t count = 0;
  int32_t sum = 0;
  const uint32_t accepted = ZelMatch_IccEmuVerify1(module, in.info.vector, in.cardVector, in.info.weights,
                                                   &count, &sum, &in.info.param);
  uint32_t zero = 0;
  uint32_t terms[3] = {};
  uint32_t goOn = 0;
  uint32_t matched = 0;
  Require(ZelMatch_VerifyMatchSub(module, sum, count, in.info.param.secondLimit, accepted, &zero, &terms[0],
                                  &terms[1], &terms[2], &goOn, &matched) == kZelOk);
  // The second card step runs only when the host's check asks to go on; otherwise matched is
  // already the verdict.
  return (goOn != 0 ? ZelMatch_IccEmuVerify2(module, terms[0], terms[1], terms[2], 0) : matched) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const example::Session module;
  // Runs once, on the first input, and after the module above it is built. The comma expression
  // only gives the static a value.
  [[maybe_unused]] static const bool compared = (CompareOnce(module), true);

  Input in{};
  // Bytes past the struct are dropped, and a short input leaves the remaining fields zero.
  std::copy_n(data, std::min(size, sizeof in), reinterpret_cast<uint8_t*>(&in));
  if (in.tameWeights % 2 != 0) {
    for (uint8_t& weight : in.info.weights)
      weight = std::clamp<uint8_t>(weight, kZelCardMinWeight, kZelCardMaxWeight);
  }
  // Run on the raw parameters, before they are replaced below, for the checks inside; the verdicts
  // don't matter here.
  MatchInOneStep(module, in);
  MatchInTwoSteps(module, in);

  uint32_t matched = 0;
  uint32_t kind = 0;
  Require(ZelMatch_VerifyInICCard0(module, &in.farWord, in.cardVector, in.info.vector, in.info.weights,
                                   &matched, &kind) == kZelOk);
  // The whole check gets no parameters, so they are set from the same far word before the steps
  // are compared with it.
  Require(ZelMatch_VerifyMatchParam0(module, &in.farWord, nullptr, &in.info.param) == kZelOk);
  const bool usable = ZelMatch_CheckBMatchInfo(&in.info) == kZelOk;
  // Unusable info must mean no match from the whole check, and the single step is then not run.
  Require((matched != 0) == (usable && MatchInOneStep(module, in)));

  // From the threshold on, two steps accept whatever one step does.
  if (matched != 0 && in.info.param.secondLimit >= 0) {
    Require(ZelMatch_VerifyMatchParam(module, &in.farWord, &in.info.param) == kZelOk);
    Require(MatchInTwoSteps(module, in));
  }
  return 0;
}
