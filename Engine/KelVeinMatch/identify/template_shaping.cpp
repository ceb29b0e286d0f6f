#include "identify/template_shaping.h"

#include <algorithm>
#include <cstddef>

#include "module/failure.h"

namespace kel {
namespace {

constexpr size_t kLargestSample = 4095;
constexpr size_t kPlainRecordLimit = 4020;  // For the blocks with their ids and sizes.

enum class Shape { kPlain, kPacked, kCompact, kReduced };

Shape ShapeOf(const EnrolmentState& enrolment) {
  switch (enrolment.mode) {
    case kZelEnrolModePlain:
      return (enrolment.compactPacking & 1) != 0 ? Shape::kPacked : Shape::kPlain;
    case kZelEnrolModeCompact:
      return Shape::kCompact;
    case kZelEnrolModeReduced:
      return Shape::kReduced;
    default:
      return Shape::kPlain;
  }
}

bool PlainTemplatesFit(std::span<const ByteView> samples) {
  size_t total = 0;
  for (const ByteView sample : samples) total += kBlockOverhead + sample.size();
  return total <= kPlainRecordLimit;
}

}  // namespace

bool TemplatesFit(ModuleRecord& module, std::span<const ByteView> samples) {
  if (std::ranges::any_of(samples, [](ByteView sample) { return sample.size() > kLargestSample; })) {
    return false;
  }
  Require(module, ShapeOf(module.enrolment) == Shape::kPlain, kZelErrorProcessing);
  return PlainTemplatesFit(samples);
}

TemplateRecords ShapeTemplates(ModuleRecord& module, std::span<const ByteView> samples) {
  Require(module, ShapeOf(module.enrolment) == Shape::kPlain, kZelErrorProcessing);
  return {.templates = PackTemplatesIntoBIR(module, samples)};
}

}  // namespace kel
