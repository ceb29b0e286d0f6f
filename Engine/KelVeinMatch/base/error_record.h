// How engine code fails: it records the first failure in an `ErrorRecord` and returns an empty result.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <source_location>

namespace kel {

/// The fixed number under which a source module reports to the companion library's error store.
enum class SourceFile : uint16_t {};

enum class ErrorCode : uint32_t {
  kNone = 0,
  kOutOfMemory = 1,
  kInvalidArgument = 2,
  kStepFailed = 4,     ///< Invalid data, or a failed processing step.
  kNotPossible = 259,  ///< Inconsistent data, the wrong state, or a capacity limit.
};

/// The first failure of an engine operation. Callers further up record theirs too, but only the cause stays.
struct ErrorRecord {
  SourceFile file{};
  uint16_t line = 0;
  ErrorCode code = ErrorCode::kNone;
  uint32_t extra = 0;
  bool set = false;
};

/// Stores a failure unless the record already holds one.
void SetFirstError(SourceFile file, uint16_t line, ErrorCode code, uint32_t extra, ErrorRecord& error);

/// Returns what the record holds (all zero when empty) and empties it.
ErrorRecord TakeFirstError(ErrorRecord& error);

void ClearFirstError(ErrorRecord& error);

/// Success or failure of a function without a result; true is success.
class [[nodiscard]] Status {
 public:
  constexpr explicit Status(bool ok) : ok_(ok) {}
  constexpr explicit operator bool() const { return ok_; }

 private:
  bool ok_;
};

/// Converts to the failed form of either result type, `Status` or `std::optional`.
struct [[nodiscard]] Failure {
  constexpr operator Status() const { return Status(false); }
  template <typename T>
  constexpr operator std::optional<T>() const {
    return std::nullopt;
  }
};

inline constexpr Status kOk{true};

/// Passes on a failure that is already recorded.
inline constexpr Failure kFailed{};

/// Records a failure at the caller's line: `return Fail(kFile, ErrorCode::kInvalidArgument, error);`.
Failure Fail(SourceFile file, ErrorCode code, ErrorRecord& error, uint32_t extra = 0,
             std::source_location where = std::source_location::current());

/// Like `Fail`, where the error detail carries a fixed line number that tells the causes apart.
Failure FailAt(SourceFile file, uint16_t line, ErrorCode code, ErrorRecord& error);

/// Marks the running stage. Memory exhaustion unwinds to the facade as an exception; on its way, the
/// innermost scope records it under that stage's file number.
class StageScope {
 public:
  StageScope(SourceFile file, ErrorRecord& error,
             std::source_location where = std::source_location::current())
      : StageScope(file, static_cast<uint16_t>(where.line()), error) {}
  /// With a fixed line number, like `FailAt`.
  StageScope(SourceFile file, uint16_t line, ErrorRecord& error) : error_(error), file_(file), line_(line) {}
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;
  ~StageScope() {
    if (std::uncaught_exceptions() > exceptionsOnEntry_) {
      SetFirstError(file_, line_, ErrorCode::kOutOfMemory, 0, error_);
    }
  }

 private:
  ErrorRecord& error_;
  SourceFile file_;
  uint16_t line_;
  int exceptionsOnEntry_ = std::uncaught_exceptions();
};

}  // namespace kel
