// What the companion library's error store is told when a search, or the making of an index match record,
// is refused.
#pragma once

#include <cstdint>
#include <new>
#include <source_location>

#include "module/failure.h"

namespace kel {

/// The function number of a detail.
enum class SearchOperation : uint16_t {
  kIdentify = 23,
  kCreateIndexRecord = 33,
  kIndexOnly = 34,
};

/// The low half of a detail word.
enum class SearchFault : uint32_t {
  kBadArgument = 1,
  kMemory = 2,
  kMissing = 3,  ///< An output, or a template that is to be compared.
  kInternal = 32,
  kCallFailed = 33,  ///< A record cannot be parsed, or an index operation failed as a call.
  kTimeLimit = 254,
  kCancelled = 255,
  kBadParameter = 257,
  kBadValue = 258,
  kNoCandidate = 514,  ///< Its record, or one of its templates, is missing or too short.
  kTemplateCount = 515,
  kTemplateKind = 516,
  kProbeCount = 771,
  kProbeKind = 772,
  kIndexVersion = 1024,
  kFormatDiffers = 1025,
  kIndexMode = 1026,
  kIndexNotComparable = 1027,
  kProbeIndex = 1281,     ///< Reported as `kProbeKind`, with a mark.
  kTemplateIndex = 1282,  ///< Reported as `kTemplateKind`, with a mark.
};

/// Reports a fault of the candidate with this number.
void SetIndexErrorDetail(const HostLink& host, SearchFault fault, SearchOperation operation,
                         uint32_t candidateNumber, TraceLine line = std::source_location::current());

/// Reports any other fault.
void SetMatchErrorDetail(const HostLink& host, SearchFault fault, SearchOperation operation,
                         uint32_t categoryBits = 0, TraceLine line = std::source_location::current());

/// Refuses on behalf of one operation, with the detail of a fault. Any thread may use it.
class SearchFaults {
 public:
  SearchFaults(const ModuleRecord& module, SearchOperation operation)
      : module_(module), operation_(operation) {}

  SearchOperation Operation() const { return operation_; }

  [[noreturn]] void Refuse(SearchFault fault, uint32_t code = kZelErrorArgument,
                           TraceLine line = std::source_location::current()) const;

  [[noreturn]] void RefuseCandidate(uint32_t number, SearchFault fault, uint32_t code = kZelErrorArgument,
                                    TraceLine line = std::source_location::current()) const;

  /// Returns what `open` returns; its refusal gains the detail `kCallFailed`.
  template <typename Open>
  auto Opening(Open&& open, TraceLine line = std::source_location::current()) const {
    try {
      return open();
    } catch (const ExportFailure& failure) {
      Refuse(SearchFault::kCallFailed, failure.code, line);
    }
  }

  /// Returns what `allocate` returns, and refuses with `kZelErrorMemory` when it runs out of memory.
  template <typename Allocate>
  auto Allocating(Allocate&& allocate, TraceLine line = std::source_location::current()) const {
    try {
      return allocate();
    } catch (const std::bad_alloc&) {
      Refuse(SearchFault::kMemory, kZelErrorMemory, line);
    }
  }

 private:
  const ModuleRecord& module_;
  SearchOperation operation_;
};

}  // namespace kel
