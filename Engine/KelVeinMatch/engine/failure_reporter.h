// The frame around every engine operation: no exception passes it, and a failure is reported in one shape.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <source_location>
#include <type_traits>

#include "base/error_record.h"
#include "base/outcome.h"
#include "engine/operation.h"

namespace kel {

/// The source-file number of the facade itself.
inline constexpr SourceFile kFacadeFile{1};

class FailureReporter {
 public:
  explicit FailureReporter(uint64_t companionHandle) : companionHandle_(companionHandle) {}

  void SetCompanionHandle(uint64_t handle) { companionHandle_ = handle; }

  /// Runs `body(ErrorRecord&)`, which returns a `Status`, an optional or an `Outcome`, and reports its
  /// failure under `operation`. A body that fails without a record, because an operation inside it has
  /// reported already, counts as a failed step.
  template <typename Body>
  auto Run(Operation operation, Body body, std::source_location where = std::source_location::current()) {
    auto result = RunUnreported(body, where);
    if (HasFailed(result)) Report(operation, where);
    return result;
  }

  /// The same for operations without a number. Their failure stays recorded for an enclosing `Run`.
  template <typename Body>
  std::invoke_result_t<Body, ErrorRecord&> RunUnreported(
      Body body, std::source_location where = std::source_location::current()) {
    const Nesting nesting(*this);
    try {
      return body(error_);
    } catch (const std::bad_alloc&) {
      return Fail(kFacadeFile, ErrorCode::kOutOfMemory, error_, 0, where);
    } catch (const std::exception&) {
      return Fail(kFacadeFile, ErrorCode::kStepFailed, error_, 0, where);
    }
  }

  /// Fails, and has the next report carry the memory code whatever the cause.
  Failure FailAsOutOfMemory();

  /// Reports a status of the index code, which does not use the `ErrorRecord`.
  Failure ReportIndexError(Operation operation, int status,
                           std::source_location where = std::source_location::current());

 private:
  /// Starts each outermost operation with an empty record: what an earlier one left unreported is not its
  /// cause.
  class Nesting {
   public:
    explicit Nesting(FailureReporter& reporter) : depth_(reporter.depth_) {
      if (depth_++ == 0) ClearFirstError(reporter.error_);
    }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
    ~Nesting() { --depth_; }

   private:
    int& depth_;
  };

  template <typename Result>
  static bool HasFailed(const Result& result) {
    return !result;
  }
  template <typename T>
  static bool HasFailed(const Outcome<T>& result) {
    return result.Failed();
  }

  void Report(Operation operation, std::source_location where);

  uint64_t companionHandle_;
  ErrorRecord error_;
  int depth_ = 0;
  bool reportAsOutOfMemory_ = false;
};

}  // namespace kel
