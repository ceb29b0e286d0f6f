// What the parts of the demo share in order to tell what happened.
#pragma once

#include <chrono>
#include <string>

#include "host/matching.h"

namespace demo {

/// What a host would tell its user about a capture.
const char* DescribeStatus(const ZelRecordStatus& status);

/// Such as "match, score -0.0712".
std::string Describe(const example::Verification& verification);

/// Such as "palm 3, score -0.0712" for the first hit, or "nobody".
std::string Describe(const example::Identification& identification);

/// Throws when the library has not done what the demo set out to show.
void Expect(bool condition, const std::string& expectation);

/// Runs from its creation.
class Stopwatch {
 public:
  double Milliseconds() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_ = Clock::now();
};

}  // namespace demo
