// Host memory that ends where an unreadable page begins, so that a byte read or written past it crashes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kel::test {

/// A readable page followed by one that cannot be touched.
class PageEdge {
 public:
  PageEdge() {
#ifdef _WIN32
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    page_ = system.dwPageSize;
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD previous = 0;
    const bool guarded = base_ != nullptr && VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &previous);
#else
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* mapped = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = mapped != MAP_FAILED ? static_cast<uint8_t*>(mapped) : nullptr;
    const bool guarded = base_ != nullptr && mprotect(base_ + page_, page_, PROT_NONE) == 0;
#endif
    if (!guarded) ADD_FAILURE() << "no guard page";
  }
  PageEdge(const PageEdge&) = delete;
  PageEdge& operator=(const PageEdge&) = delete;
  ~PageEdge() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, 2 * page_);
#endif
  }

  /// `size` zeroed bytes, at most a page, of which the last is the last readable one.
  std::span<uint8_t> Block(size_t size) const {
    const std::span<uint8_t> block(base_ + page_ - size, size);
    std::memset(block.data(), 0, size);
    return block;
  }

  /// The block with `value` at its start.
  template <typename T>
  std::span<uint8_t> Holding(const T& value, size_t size = sizeof(T)) const {
    const std::span<uint8_t> block = Block(size);
    std::memcpy(block.data(), &value, std::min(size, sizeof value));
    return block;
  }

 private:
  size_t page_ = 0;
  uint8_t* base_ = nullptr;
};

}  // namespace kel::test
