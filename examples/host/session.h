// Owners for the library's module and its process runs. A failed call becomes an exception.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "host/example_settings.h"
#include "zel_match.h"

namespace example {

/// A call that returned something other than `kZelOk`.
class Error : public std::runtime_error {
 public:
  Error(const char* call, uint32_t code);
  uint32_t Code() const { return code_; }

 private:
  uint32_t code_;
};

/// Throws `Error` unless `code` is `kZelOk`.
void Check(uint32_t code, const char* call);

/// One module. It must outlive its runs and its records.
class Session {
 public:
  /// The sensor that the examples assume, one without light beams.
  static constexpr uint32_t kPlainSensor = kZelSensorPlain;

  /// `sensorKind` is a `kZelSensor` kind; `userContext` reaches the callback, if the host sets one.
  explicit Session(uint32_t sensorKind = kPlainSensor, const ModuleSettings& settings = MakeExampleSettings(),
                   uint64_t userContext = 0);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { ZelMatch_FreeModule(module_); }

  operator ZelModule() const { return module_; }

 private:
  ZelModule module_ = nullptr;
};

/// A process run of one of the `kZelProcess` kinds. A module has one at a time.
class Run {
 public:
  Run(ZelModule module, int32_t kind);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() { ZelMatch_EndProcess(module_); }

 private:
  ZelModule module_;
};

}  // namespace example
