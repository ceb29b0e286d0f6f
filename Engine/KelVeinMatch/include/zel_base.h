// What the public headers need in order to compile both as C11 and as C++.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define ZEL_BEGIN_C extern "C" {
#define ZEL_END_C }
#define ZEL_STATIC_ASSERT(condition) static_assert(condition, #condition)
/// Gives the constants of an enum the type of the words that hold them.
#define ZEL_U32 : uint32_t
#else
#define ZEL_BEGIN_C
#define ZEL_END_C
#define ZEL_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#define ZEL_U32
#endif

/// Pin the binary layout of a record that the host and the library share.
#define ZEL_ASSERT_SIZE(type, size) ZEL_STATIC_ASSERT(sizeof(type) == (size))
#define ZEL_ASSERT_OFFSET(type, field, offset) ZEL_STATIC_ASSERT(offsetof(type, field) == (offset))

/// Marks a function that K8WR6MAT exports.
#if !defined(ZEL_BUILDING_MATCH)
#define ZEL_API
#elif defined(_WIN32)
#define ZEL_API __declspec(dllexport)
#else
#define ZEL_API __attribute__((visibility("default")))
#endif
