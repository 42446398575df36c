#pragma once
// The browser toolchain (clang 14 with its own library) still ships the coroutine header
// under experimental/, so every coroutine user includes this instead.
#if __has_include(<coroutine>) && !defined(QZ_EXPERIMENTAL_COROUTINE)
#include <coroutine>
namespace qz::co {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
}  // namespace qz::co
#else
#include <experimental/coroutine>
namespace qz::co {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace qz::co
#endif
