#pragma once

namespace kel {

/// An untyped argument of a command, which takes the pointer type that the command's function declares.
class CommandArgument {
 public:
  explicit CommandArgument(void* pointer) : pointer_(pointer) {}

  template <typename T>
  operator T*() const {
    return static_cast<T*>(pointer_);
  }

 private:
  void* pointer_;
};

}  // namespace kel
