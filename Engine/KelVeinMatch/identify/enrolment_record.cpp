#include "identify/enrolment_record.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "module/capture_record.h"
#include "module/failure.h"

namespace kel {
namespace {

constexpr MemorySite kCopyListSite{31, 1};
constexpr MemorySite kCopySite{31, 2};

uint16_t& ReplaceMarkOf(const ModuleRecord& module, ModuleVector<uint8_t>& copy) {
  CaptBioDataPtrs fields{};
  RequireOk(module, Zel_GetCaptBioDataPtrs(copy.data(), &fields, 0));
  return *fields.replaceMark;
}

ModuleVector<uint8_t> CopyCapture(const ModuleRecord& module, const BIR& record) {
  const size_t size = CaptureByteCount(module, OpenCapture(module, record));
  return AllocateAt(module, kCopySite,
                    [&] { return ModuleVector<uint8_t>(record.data, record.data + size); });
}

}  // namespace

EnrolmentRecord OpenEnrolmentRecord(ModuleRecord& module, const InputBIR* input, const BIR& capture) {
  EnrolmentRecord opened;
  BIR* record = nullptr;
  if (NamesRecord(input)) {
    RequireOk(module, Zel_GetBIRPtr(input, &record));
    // Its data would move away under the capture's own pointers, and the record's image with it.
    Require(module, record != &capture, kZelErrorArgument);
  } else {
    opened.created = CreateOutputBIR(module);
    record = opened.created.get();
    Require(module, Zel_GetHandleFromBIR(record) != 0, kZelErrorProcessing);
  }
  Require(module, record != nullptr && record->data != nullptr, kZelErrorProcessing);
  opened.view = OpenBIRView(module, *record);
  return opened;
}

void AppendCaptureBlocks(const ModuleRecord& module, const BIR& captureRecord, BIRWorkRecord& work,
                         uint16_t mark) {
  auto copy = CopyCapture(module, captureRecord);
  ReplaceMarkOf(module, copy) = mark;
  auto& copies = work.rawCaptures;
  if (mark != 0 && !copies.empty() && ReplaceMarkOf(module, copies.back()) != 0) copies.pop_back();
  AllocateAt(module, kCopyListSite, [&] { copies.push_back(std::move(copy)); });
}

void TruncateEnrollRecord(ModuleRecord& module, BIRView& record, size_t count) {
  if (count >= record.blockCount) return;
  std::array<size_t, kZelMaxBlocks> indices{};
  std::iota(indices.begin(), indices.end(), size_t{0});
  KeepBlocks(module, record, std::span(indices).first(count));
}

void ReorderEnrollRecord(ModuleRecord& module, BIRView& record, std::span<const EnrolSampleScore> order) {
  std::array<size_t, kZelMaxBlocks> indices{};
  std::ranges::transform(order, indices.begin(), &EnrolSampleScore::blockIndex);
  KeepBlocks(module, record, std::span(indices).first(order.size()));

  BIRWorkRecord& work = *record.work;
  std::ranges::copy(order, work.sampleScores.begin());
  const CrossMatchMatrix former = work.crossMatch;
  for (size_t i = 0; i < order.size(); ++i) {
    for (size_t j = 0; j < order.size(); ++j) work.crossMatch[i][j] = former[indices[i]][indices[j]];
  }
}

}  // namespace kel
