/*
 * Checks that an error record keeps the first failure reported to it until that failure is taken,
 * and that a refused allocation is blamed on the innermost stage still running.
 */
#include "base/error_record.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "support/memory_watch.h"

namespace kel {
namespace {

constexpr SourceFile kOuter{7};
constexpr SourceFile kInner{9};

TEST(ErrorRecord, KeepsTheFirstFailureUntilTaken) {
  ErrorRecord error;
  // Has to stand directly above the first call to Fail, whose line it predicts.
  const int line = __LINE__ + 1;
  const std::optional<int> result = Fail(kInner, ErrorCode::kNotPossible, error, 42);
  const Status status = Fail(kOuter, ErrorCode::kStepFailed, error);
  EXPECT_FALSE(result);
  EXPECT_FALSE(status);

  const ErrorRecord first = TakeFirstError(error);
  EXPECT_EQ(first.file, kInner);
  EXPECT_EQ(first.line, line);
  EXPECT_EQ(first.code, ErrorCode::kNotPossible);
  EXPECT_EQ(first.extra, 42U);
  EXPECT_EQ(TakeFirstError(error).code, ErrorCode::kNone);
}

TEST(StageScope, BlamesExhaustionOnTheInnermostRunningStage) {
  ErrorRecord error;
  const auto run = [&] {
    const StageScope outer(kOuter, error);
    { const StageScope finished(SourceFile{8}, error); }
    const StageScope inner(kInner, error);
    return Bytes(100);
  };
  run();
  EXPECT_FALSE(error.set);

  const test::RefusedAllocation refusal(1);
  EXPECT_THROW(run(), std::bad_alloc);
  // The exception unwinds the outer scope as well, which must leave the entry of the inner one in
  // place.
  EXPECT_EQ(error.file, kInner);
  EXPECT_EQ(error.code, ErrorCode::kOutOfMemory);
}

}  // namespace
}  // namespace kel
