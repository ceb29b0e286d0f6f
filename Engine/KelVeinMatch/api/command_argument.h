#pragma once

#include <cstdint>

namespace kel {

/// An untyped argument of a command, which takes the pointer type that the command's function declares.
class CommandArgument {
 public:
  explicit CommandArgument(void* pointer) : pointer_(pointer) {}

  template <typename T>
  operator T*() const {
    return static_cast<T*>(pointer_);
  }

  /// For a command that takes a number by value.
  int32_t AsInteger() const { return static_cast<int32_t>(reinterpret_cast<intptr_t>(pointer_)); }

 private:
  void* pointer_;
};

}  // namespace kel
