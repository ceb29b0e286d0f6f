/*
 * Finds records from the host's arguments or handles, creates output records and rewrites the
 * blocks in a record's data. Opening a record parses its data into a view and attaches the work
 * record, which the module files under the address of that data. Replacing, appending and keeping
 * blocks share one path: a block list is composed into a separate buffer, the data is resized, the
 * buffer is copied in and the view is parsed again. Data pointer, length word and work record key
 * must change together, which `ResizeBIRData` takes care of.
 */
#include "module/records.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "module/failure.h"

namespace kel {
namespace {

constexpr MemorySite kResizeSite{14, 1};
constexpr MemorySite kNewDataSite{41, 1};

/// The trace points of `GetBIRAndData`.
constexpr TraceLine kUnresolvedInputLine = 5389;
constexpr TraceLine kInputWithoutDataLine = 5394;
constexpr TraceLine kInputHandlerLine = 5414;

/// Those of opening an output record.
constexpr TraceLine kNoHandlePointerLine = 5599;
constexpr TraceLine kOutputNotCreatedLine = 5610;
constexpr TraceLine kNoOutputHandleLine = 5613;
constexpr TraceLine kUnresolvedOutputLine = 5622;
constexpr TraceLine kNoOutputRecordLine = 5625;
constexpr TraceLine kOutputWithoutDataLine = 5636;
constexpr TraceLine kUnreadableOutputLine = 5644;
constexpr TraceLine kOutputHandlerLine = 5698;

/// Those of `CreateOutputBIR`.
constexpr TraceLine kNoNewRecordLine = 6122;
constexpr TraceLine kNoNewDataLine = 6152;
constexpr TraceLine kUnreadableNewRecordLine = 6169;
constexpr TraceLine kCreationHandlerLine = 6218;

/// The blocks of a record to be.
class BlockList {
 public:
  explicit BlockList(const ModuleRecord& module) : module_(module) {}

  // Keeps only a view of the bytes, so they must stay in place until the list is composed. One
  // block too many refuses here, before the record has changed.
  void Add(ByteView bytes, uint32_t id = 0) {
    Require(module_, count_ < blocks_.size(), kZelErrorArgument);
    blocks_[count_++] = {bytes, id};
  }
  std::span<const RecordBlock> Blocks() const { return std::span(blocks_).first(count_); }

 private:
  const ModuleRecord& module_;
  std::array<RecordBlock, kZelMaxBlocks> blocks_{};
  size_t count_ = 0;
};

/// The new data is composed aside, because the blocks may lie in the old data and a resize may be refused.
void Rewrite(ModuleRecord& module, BIRView& view, const BlockList& list) {
  const auto data =
      AllocateAt(module, kResizeSite, [&] { return ComposeRecordData(module, view, list.Blocks()); });
  std::ranges::copy(data, ResizeBIRData(module, *view.record, data.size()).begin());
  // Parsing yields a view whose `work` is null, so the pointer is carried over. It stays valid,
  // because the resize changes the work record's key and not its place in memory.
  BIRWorkRecord* work = view.work;
  view = ParseBIRBlocks(module, *view.record);
  view.work = work;
}

}  // namespace

bool NamesRecord(const InputBIR* input) {
  if (input == nullptr || input->record == nullptr) return false;
  uint32_t firstWord = 0;
  std::memcpy(&firstWord, input->record, sizeof firstWord);
  return firstWord != 0;
}

bool HoldsCapture(const ModuleRecord& module, const BIR& record) {
  // The companion library reads this much before it can tell.
  const size_t head = sizeof(CaptBioDataPtrs) + module.layout.capturedHeaderSize;
  CaptBioDataPtrs fields{};
  // The tests run from left to right, so null data or too short a length ends the check before the
  // companion library reads anything. With a captured header of 110 bytes, the length must reach
  // `kZelBirHeaderSize + sizeof(CaptBioDataPtrs) + 110`.
  return record.data != nullptr && record.length >= kZelBirHeaderSize + head &&
         Zel_GetCaptBioDataPtrs(record.data, &fields, 0) == 0;
}

BIR& GetBIRAndData(const ModuleRecord& module, const InputBIR* input, TraceLine line) {
  return RunStep(module, kInputHandlerLine, line, [&]() -> BIR& {
    Require(module, NamesRecord(input), kZelErrorArgument, kUnresolvedInputLine);
    BIR* record = nullptr;
    RequireOk(module, Zel_GetBIRPtr(input, &record), kUnresolvedInputLine);
    Require(module, record != nullptr && record->data != nullptr, kZelErrorArgument, kInputWithoutDataLine);
    return *record;
  });
}

BIR& GetBIRFromHandle(const ModuleRecord& module, BIRHandle handle, uint32_t missingCode, TraceLine line) {
  Require(module, handle != 0, missingCode, line);
  BIR* record = nullptr;
  RequireOk(module, Zel_GetBIRFromHandle(handle, &record), line);
  Require(module, record, missingCode, line);
  return *record;
}

BIRView OpenBIRView(ModuleRecord& module, BIR& record, TraceLine line) {
  // Parsing comes first, so data that is refused does not get a work record.
  BIRView view = ParseBIRBlocks(module, record, line);
  view.work = &FindOrCreateBIRWorkRecord(module, record.data, Zel_GetHandleFromBIR(&record));
  return view;
}

void RecordDeleter::operator()(BIR* record) const noexcept {
  // The work record is found by the address of the data, so it goes before that address is freed
  // and can be given to another record.
  ReleaseBIRWorkRecord(*module, record->data);
  LLCSafeFree(record->data);
  record->data = nullptr;
  LLCSafeFree(record);
}

OwnedBIR CreateOutputBIR(ModuleRecord& module, TraceLine line) {
  RequireEngine(module, line);
  return RunStep(module, kCreationHandlerLine, line, [&] {
    BIR* empty = nullptr;
    RequireOk(module, Zel_AllocEmptyBIR(&empty), kNoNewRecordLine);
    Require(module, empty, kZelErrorProcessing, kNoNewRecordLine);
    OwnedBIR record(empty, {&module});

    const uint32_t size = module.layout.dataHeaderSize;
    record->data = AllocateAt(
        module, kNewDataSite, [&] { return Allocator<uint8_t, ModuleMemory>().allocate(size); },
        kNoNewDataLine);
    // The length word also counts the record's own header, and the parse below checks sizes
    // against it.
    record->length = kZelBirHeaderSize + size;
    WriteEmptyHeader(module.layout, record->data);

    // A record that the host freed without telling us may have had the same address.
    ReleaseBIRWorkRecord(module, record->data);
    // The view is dropped at once, but the work record stays in the module's table and keeps the
    // flag for later.
    OpenBIRView(module, *record, kUnreadableNewRecordLine).work->capturePending = true;
    return record;
  });
}

OwnedBIR PackTemplatesIntoBIR(ModuleRecord& module, std::span<const ByteView> blocks) {
  OwnedBIR record = CreateOutputBIR(module);
  BIRView view = OpenBIRView(module, *record);
  ReplaceBlocks(module, view, blocks);
  return record;
}

BIRView OpenOrCreateOutput(ModuleRecord& module, BIRHandle* handle) {
  Require(module, handle, kZelErrorArgument, kNoHandlePointerLine);
  if (*handle == 0) {
    OwnedBIR created = CreateOutputBIR(module, kOutputNotCreatedLine);
    *handle = Zel_GetHandleFromBIR(created.get());
    // `created` still owns the record here, so a missing handle frees it and leaves 0 in
    // `*handle`.
    Require(module, *handle != 0, kZelErrorProcessing, kNoOutputHandleLine);
    // `release` takes effect before `OpenBIRView` is entered. From then on the record is reached
    // through the stored handle, even if opening it refuses.
    return OpenBIRView(module, *created.release(), kUnreadableOutputLine);
  }
  BIR* record = nullptr;
  RequireOk(module, Zel_GetBIRFromHandle(*handle, &record), kUnresolvedOutputLine);
  Require(module, record, kZelErrorProcessing, kNoOutputRecordLine);
  Require(module, record->data, kZelErrorProcessing, kOutputWithoutDataLine);
  // Its blocks would take the place of the planes, which the output goes on showing.
  Require(module, !HoldsCapture(module, *record), kZelErrorArgument, kUnreadableOutputLine);
  return OpenBIRView(module, *record, kUnreadableOutputLine);
}

void AdoptCapture(const BIRView& output, const CaptBioDataPtrs& capture) {
  output.SetHeaderValue(*capture.result);
  // The image is rendered later, when nobody knows the size of its plane any more.
  const bool whole = capture.planeSizes[kZelPlanePalm] >= uint32_t{*capture.width} * *capture.height;
  // The size is kept even when the palm plane is too short for it; only the pointer becomes null.
  // An image of 640 by 480 needs 307200 bytes, so a plane of 307199 gives null.
  output.work->image = {*capture.width, *capture.height, whole ? capture.planes[kZelPlanePalm] : nullptr};
}

BIRView PrepareProcessOutput(ModuleRecord& module, const BIR& input, const CaptBioDataPtrs& capture,
                             BIRHandle* handle, TraceLine line) {
  const BIRView output =
      RunStep(module, kOutputHandlerLine, line, [&] { return OpenOrCreateOutput(module, handle); });
  output.record->purpose = input.purpose;
  AdoptCapture(output, capture);
  return output;
}

MutableByteView ResizeBIRData(ModuleRecord& module, BIR& record, size_t size) {
  BIRWorkRecord* work = FindBIRWorkRecord(module, record.data);
  auto* data = static_cast<uint8_t*>(LLCReAlloc(record.data, size));
  // Null is a refusal only when bytes were asked for. The fields of `record` have not been touched
  // yet.
  if (data == nullptr && size != 0) {
    ReportMemoryRefused(module.host.companionHandle, kResizeSite, size);
    Refuse(module, kZelErrorMemory);
  }
  record.data = data;
  record.length = static_cast<uint32_t>(kZelBirHeaderSize + size);

  // Whatever else is filed under the new address belongs to a record that is gone.
  if (FindBIRWorkRecord(module, data) != work) ReleaseBIRWorkRecord(module, data);
  // Any other entry with this key had to go first, since a lookup returns the first match in the
  // table and could find the wrong one.
  if (work != nullptr) work->key = data;
  return {data, size};
}

// Passes when the data has no work record, was filed without a handle, or has a handle that no
// longer leads to this data. Otherwise the addresses of the two `BIR` objects decide, because a
// copy shares the data pointer but is another object.
void RequireResizable(ModuleRecord& module, const BIR& record, TraceLine line) {
  const BIRWorkRecord* work = FindBIRWorkRecord(module, record.data);
  const BIR* owner = work != nullptr ? LiveOwner(*work) : nullptr;
  Require(module, owner == nullptr || owner == &record, kZelErrorArgument, line);
}

void ReplaceBlocks(ModuleRecord& module, BIRView& view, std::span<const ByteView> blocks) {
  BlockList list(module);
  for (const ByteView block : blocks) list.Add(block);
  Rewrite(module, view, list);
}

void AppendBlocks(ModuleRecord& module, BIRView& view, std::span<const ByteView> blocks) {
  BlockList list(module);
  for (size_t i = 0; i < view.blockCount; ++i) list.Add(view.blocks[i], view.blockIds[i]);
  for (const ByteView block : blocks) list.Add(block);
  Rewrite(module, view, list);
}

// An order of {2, 0} on the blocks A, B, C leaves C, A. An index may occur twice and then stores
// its block twice. One at or above `blockCount` refuses before anything is rewritten.
void KeepBlocks(ModuleRecord& module, BIRView& view, std::span<const size_t> order) {
  BlockList list(module);
  for (const size_t index : order) {
    Require(module, index < view.blockCount, kZelErrorProcessing);
    list.Add(view.blocks[index], view.blockIds[index]);
  }
  Rewrite(module, view, list);
}

}  // namespace kel
