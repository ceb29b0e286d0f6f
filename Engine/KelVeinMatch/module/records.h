// Finding, opening, creating and rewriting the records of the companion library.
//
// Everything here fails by `Refuse`; a code of the companion library is passed on unchanged.
#pragma once

#include <cstddef>
#include <memory>
#include <source_location>
#include <span>

#include "base/bytes.h"
#include "module/module_record.h"
#include "module/record_layout.h"
#include "module/work_cache.h"

namespace kel {

/// Whether the host's argument names a record: it is not null, nor points to a 32-bit word of 0.
bool NamesRecord(const InputBIR* input);

/// Whether a record holds a capture, which the library reads but never writes blocks into.
bool HoldsCapture(const ModuleRecord& module, const BIR& record);

/// The record behind the host's argument. None, or one without data, is `kZelErrorArgument`.
BIR& GetBIRAndData(const ModuleRecord& module, const InputBIR* input,
                   TraceLine line = std::source_location::current());

/// The record behind a handle, with or without data. A handle of 0, or no record, is `missingCode`.
BIR& GetBIRFromHandle(const ModuleRecord& module, BIRHandle handle, uint32_t missingCode = kZelErrorArgument,
                      TraceLine line = std::source_location::current());

/// `ParseBIRBlocks`, and the record's work record, which is created when the record is new to the module.
BIRView OpenBIRView(ModuleRecord& module, BIR& record, TraceLine line = std::source_location::current());

/// Frees a record, its data and its work record.
struct RecordDeleter {
  ModuleRecord* module = nullptr;
  void operator()(BIR* record) const noexcept;
};

/// A record that the host has not received yet; `release` it at that moment.
using OwnedBIR = std::unique_ptr<BIR, RecordDeleter>;

/// A new record without blocks, whose work record is armed for a capture.
OwnedBIR CreateOutputBIR(ModuleRecord& module, TraceLine line = std::source_location::current());

/// A new record that holds copies of the blocks.
OwnedBIR PackTemplatesIntoBIR(ModuleRecord& module, std::span<const ByteView> blocks);

/// The same for one block.
inline OwnedBIR PackTemplateIntoBIR(ModuleRecord& module, ByteView block) {
  return PackTemplatesIntoBIR(module, std::span(&block, 1));
}

/// Opens the record of `*handle`. When that is 0, creates the record and stores its handle first. A null
/// pointer, or a capture, is `kZelErrorArgument`; a handle without a record or without data is
/// `kZelErrorProcessing`.
BIRView OpenOrCreateOutput(ModuleRecord& module, BIRHandle* handle);

/// Lets an output record show a capture: its palm image, and its result word as the header value.
void AdoptCapture(const BIRView& output, const CaptBioDataPtrs& capture);

/// `OpenOrCreateOutput` and `AdoptCapture`; the output also takes the purpose of the capture's record.
BIRView PrepareProcessOutput(ModuleRecord& module, const BIR& input, const CaptBioDataPtrs& capture,
                             BIRHandle* handle, TraceLine line = std::source_location::current());

/// Reallocates a record's data and keeps its length word and its work record in step. Views of it go stale.
MutableByteView ResizeBIRData(ModuleRecord& module, BIR& record, size_t size);

/// Refuses with `kZelErrorArgument` a `BIR` through which the data must not be reallocated: the host's copy
/// of a record that the module knows, since the record itself would be left with freed data. A call that may
/// resize a record asks before it changes anything. A copy of a record that the module has not met cannot be
/// told from a `BIR` that the host built.
void RequireResizable(ModuleRecord& module, const BIR& record,
                      TraceLine line = std::source_location::current());

// The three functions below keep the header, renew the view, and leave the record untouched when they fail.
// The blocks given may lie inside the record itself. New blocks get id 0. A result of more than
// `kZelMaxBlocks` blocks, or a block above 65535 bytes, is `kZelErrorArgument`.

/// The record holds exactly these blocks afterwards; none empties it.
void ReplaceBlocks(ModuleRecord& module, BIRView& view, std::span<const ByteView> blocks);

/// Adds the blocks after those of the record.
void AppendBlocks(ModuleRecord& module, BIRView& view, std::span<const ByteView> blocks);

/// Block i becomes the former block `order[i]`; blocks that are not named are dropped.
void KeepBlocks(ModuleRecord& module, BIRView& view, std::span<const size_t> order);

}  // namespace kel
