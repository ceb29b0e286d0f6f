// The record in which an enrolment collects one template per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "module/records.h"

namespace kel {

struct EnrolmentRecord {
  OwnedBIR created;  ///< Set while the record is new, and the host has not received it.
  BIRView view;
};

/// Opens the record behind the host's argument, or a new one when that stands for "no record". A record that
/// holds a capture, the capture's own included, is `kZelErrorArgument`.
EnrolmentRecord OpenEnrolmentRecord(ModuleRecord& module, const InputBIR* input);

/// Keeps a whole copy of a capture with the record. A copy with a nonzero `mark` replaces a marked last one.
void AppendCaptureBlocks(const ModuleRecord& module, const BIR& captureRecord, BIRWorkRecord& work,
                         uint16_t mark);

/// Keeps the first `count` blocks.
void TruncateEnrollRecord(ModuleRecord& module, BIRView& record, size_t count);

/// Keeps the blocks that `order` names, in that order, and their sample scores and cross-match scores with
/// them. `order` lies outside the work record.
void ReorderEnrollRecord(ModuleRecord& module, BIRView& record, std::span<const EnrolSampleScore> order);

}  // namespace kel
