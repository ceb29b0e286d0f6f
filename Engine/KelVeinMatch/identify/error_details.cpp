#include "identify/error_details.h"

namespace kel {
namespace {

constexpr uint32_t kOrigin = 0x201;

/// The high halves of detail words: "1N" and "IM".
constexpr uint32_t kIdentifyWord = 0x314E0000;
constexpr uint32_t kIndexMatchWord = 0x494D0000;

/// Codes of the error store besides those of the companion's header.
constexpr uint32_t kErrorInternalState = 0x3040002;
constexpr uint32_t kErrorTimeLimit = 0x2040001;
constexpr uint32_t kErrorWrongMode = 0x2040003;
constexpr uint32_t kErrorParameter = 0x2030001;
constexpr uint32_t kErrorCancelled = 0x1000000;

struct Detail {
  uint32_t code;
  SearchFault reportedAs;
};

Detail IndexDetail(SearchFault fault) {
  using enum SearchFault;
  switch (fault) {
    case kNoCandidate:
    case kTemplateCount:
    case kTemplateKind:
    case kIndexVersion:
    case kFormatDiffers:
    case kIndexNotComparable:
      return {kLlcErrorData, fault};
    case kTemplateIndex:
      return {kLlcErrorData, kTemplateKind};
    default:
      return {kLlcErrorInternal, fault};
  }
}

Detail MatchDetail(SearchFault fault) {
  using enum SearchFault;
  switch (fault) {
    case kMemory:
      return {kLlcErrorMemory, fault};
    case kInternal:
      return {kErrorInternalState, fault};
    case kTimeLimit:
      return {kErrorTimeLimit, fault};
    case kCancelled:
      return {kErrorCancelled, fault};
    case kBadParameter:
    case kBadValue:
      return {kErrorParameter, fault};
    case kProbeCount:
    case kProbeKind:
      return {kLlcErrorData, fault};
    case kIndexMode:
      return {kErrorWrongMode, fault};
    case kProbeIndex:
      return {kLlcErrorData, kProbeKind};
    case kIndexNotComparable:
      return {kLlcErrorInternal, fault};
    default:
      return IndexDetail(fault);
  }
}

uint32_t DetailWord(SearchOperation operation, SearchFault fault) {
  return (operation == SearchOperation::kIdentify ? kIdentifyWord : kIndexMatchWord) +
         static_cast<uint32_t>(fault);
}

}  // namespace

void SetIndexErrorDetail(const HostLink& host, SearchFault fault, SearchOperation operation,
                         uint32_t candidateNumber, TraceLine line) {
  const auto [code, reportedAs] = IndexDetail(fault);
  const uint32_t word =
      operation == SearchOperation::kCreateIndexRecord ? 0 : DetailWord(operation, reportedAs);
  LLCError_SetErrorInfo(host.companionHandle, kLlcLevelError, code, kLlcCategoryModule, kOrigin,
                        static_cast<uint16_t>(operation), line.Point(), word, candidateNumber,
                        reportedAs != fault ? 1 : 0, 0);
}

void SetMatchErrorDetail(const HostLink& host, SearchFault fault, SearchOperation operation,
                         uint32_t categoryBits, TraceLine line) {
  const auto [code, reportedAs] = MatchDetail(fault);
  LLCError_SetErrorInfo(host.companionHandle, kLlcLevelError, code, categoryBits | kLlcCategoryModule,
                        kOrigin, static_cast<uint16_t>(operation), line.Point(),
                        DetailWord(operation, reportedAs), 0, reportedAs != fault ? 1 : 0, 0);
}

void SearchFaults::Refuse(SearchFault fault, uint32_t code, TraceLine line) const {
  if (operation_ == SearchOperation::kIdentify) module_.host.TraceLineNumber(line);
  SetMatchErrorDetail(module_.host, fault, operation_, 0, line);
  kel::Refuse(module_, code, line);
}

void SearchFaults::RefuseCandidate(uint32_t number, SearchFault fault, uint32_t code, TraceLine line) const {
  if (operation_ == SearchOperation::kIdentify) {
    module_.host.TraceLineNumber(line);
    module_.host.TraceToHost("L:%05d , %04d", line.Number(), static_cast<int32_t>(number));
  }
  SetIndexErrorDetail(module_.host, fault, operation_, number, line);
  kel::Refuse(module_, code, line);
}

}  // namespace kel
