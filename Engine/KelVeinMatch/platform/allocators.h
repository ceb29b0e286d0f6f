// Standard containers and owning pointers over the companion library's two memory families.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/companion.h"

namespace kel {

/// The memory of the engine and of every stage below it.
struct EngineMemory {
  static void* Allocate(size_t bytes) { return HVmalloc(bytes); }
  static void Free(void* block) { HVfree(block); }
};

/// The memory of the module record and of everything that the host or the companion library releases.
struct ModuleMemory {
  static void* Allocate(size_t bytes) { return LLCMAlloc(bytes); }
  static void Free(void* block) { LLCSafeFree(block); }
};

/// A refused memory request. The size goes into the error detail.
class OutOfMemory : public std::bad_alloc {
 public:
  explicit OutOfMemory(size_t bytes) : bytes_(bytes) {}
  size_t RequestedBytes() const { return bytes_; }

 private:
  size_t bytes_;
};

/// A standard allocator over one memory family; throws `OutOfMemory`.
template <typename T, typename Memory>
struct Allocator {
  using value_type = T;

  Allocator() = default;
  template <typename U>
  Allocator(const Allocator<U, Memory>& /*other*/) {}

  T* allocate(size_t count) {
    constexpr size_t kElementSize = sizeof(T);  // NOLINT(bugprone-sizeof-expression): T may be a pointer
    if (count > std::numeric_limits<size_t>::max() / kElementSize) throw std::bad_array_new_length();
    void* block = Memory::Allocate(count * kElementSize);
    if (block == nullptr) throw OutOfMemory(count * kElementSize);
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t /*count*/) { Memory::Free(block); }

  friend bool operator==(const Allocator&, const Allocator&) { return true; }
};

template <typename T, typename Memory>
using Vector = std::vector<T, Allocator<T, Memory>>;
template <typename T>
using EngineVector = Vector<T, EngineMemory>;
template <typename T>
using ModuleVector = Vector<T, ModuleMemory>;

/// Destroys an object and returns its block to its family.
template <typename Memory>
struct Deleter {
  template <typename T>
  void operator()(T* object) const {
    std::destroy_at(object);
    Memory::Free(object);
  }
};

template <typename T>
using EnginePtr = std::unique_ptr<T, Deleter<EngineMemory>>;
template <typename T>
using ModulePtr = std::unique_ptr<T, Deleter<ModuleMemory>>;

/// Like `std::make_unique`, in the given family.
template <typename T, typename Memory, typename... Args>
std::unique_ptr<T, Deleter<Memory>> MakeOwned(Args&&... args) {
  const auto release = [](T* block) { Memory::Free(block); };
  std::unique_ptr<T, decltype(release)> block(Allocator<T, Memory>().allocate(1), release);
  std::construct_at(block.get(), std::forward<Args>(args)...);
  return std::unique_ptr<T, Deleter<Memory>>(block.release());
}

template <typename T, typename... Args>
EnginePtr<T> MakeEnginePtr(Args&&... args) {
  return MakeOwned<T, EngineMemory>(std::forward<Args>(args)...);
}

template <typename T, typename... Args>
ModulePtr<T> MakeModulePtr(Args&&... args) {
  return MakeOwned<T, ModuleMemory>(std::forward<Args>(args)...);
}

}  // namespace kel
