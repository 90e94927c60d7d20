#pragma once
// What the browser toolchain (emscripten 3.1.6: clang 14, libc++ 13, wasm32) lacks of the C++20 the game is
// written in, in one place. Elsewhere this header is the standard headers it stands for.
//   - <coroutine>: libc++ 13 has only <experimental/coroutine>, and clang 14 accepts the traits in one
//     namespace only; the std names are given here on the compiler's own builtins (nothing else includes the
//     experimental header).
//   - std::from_chars for floating point is missing from libc++ 13.
//   - no threads without a pthreads build (which needs cross-origin isolation): helper threads run inline.
//   - size_t is 32 bits: hash mixing constants come in the width of size_t.
//   - there is no per-thread CPU clock: the frame's CPU figure is measured on the monotonic clock around the
//     frame's work (the browser's main thread does nothing else while the frame runs).
#include <cstddef>
#include <cstdint>
#include <ctime>

#ifndef __EMSCRIPTEN__

#include <charconv>
#include <coroutine>
#include <thread>

namespace engine::compat {
inline unsigned helperThreads(unsigned wanted) {
    return wanted;
}
inline constexpr clockid_t kThreadCpuClock = CLOCK_THREAD_CPUTIME_ID;
} // namespace engine::compat

#else

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

template <class R, class... Args> struct coroutine_traits { using promise_type = typename R::promise_type; };

template <class Promise = void> struct coroutine_handle;

template <> struct coroutine_handle<void> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(std::nullptr_t) noexcept {}
    static coroutine_handle from_address(void* a) noexcept {
        coroutine_handle h;
        h.p_ = a;
        return h;
    }
    constexpr void* address() const noexcept { return p_; }
    constexpr explicit operator bool() const noexcept { return p_ != nullptr; }
    bool done() const { return __builtin_coro_done(p_); }
    void operator()() const { resume(); }
    void resume() const { __builtin_coro_resume(p_); }
    void destroy() const { __builtin_coro_destroy(p_); }
    friend constexpr bool operator==(coroutine_handle a, coroutine_handle b) noexcept { return a.p_ == b.p_; }

protected:
    void* p_ = nullptr;
};

template <class Promise> struct coroutine_handle : coroutine_handle<void> {
    constexpr coroutine_handle() noexcept = default;
    constexpr coroutine_handle(std::nullptr_t) noexcept {}
    static coroutine_handle from_address(void* a) noexcept {
        coroutine_handle h;
        h.p_ = a;
        return h;
    }
    static coroutine_handle from_promise(Promise& promise) noexcept {
        coroutine_handle h;
        h.p_ = __builtin_coro_promise(std::addressof(promise), alignof(Promise), true);
        return h;
    }
    Promise& promise() const {
        return *static_cast<Promise*>(__builtin_coro_promise(p_, alignof(Promise), false));
    }
};

struct suspend_always {
    constexpr bool await_ready() const noexcept { return false; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};
struct suspend_never {
    constexpr bool await_ready() const noexcept { return true; }
    constexpr void await_suspend(coroutine_handle<>) const noexcept {}
    constexpr void await_resume() const noexcept {}
};

template <class P> struct hash<coroutine_handle<P>> {
    size_t operator()(const coroutine_handle<P>& h) const noexcept { return hash<void*>()(h.address()); }
};

// As the standard's: no leading space or '+', no hex prefix in the general format; out of range leaves the
// value alone. musl's strtod (emscripten's) rounds correctly, so results equal the desktop's.
template <class T>
from_chars_result fromCharsReal(const char* first, const char* last, T& value, chars_format fmt,
                                T (*parse)(const char*, char**)) {
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const bool hexPrefix = last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (p == last || *p == '+' || *p == ' ' || (*p >= '\t' && *p <= '\r') ||
        (hexPrefix && fmt != chars_format::hex))
        return {first, errc::invalid_argument};
    const string text(first, last);
    char* end = nullptr;
    errno = 0;
    const T v = parse(text.c_str(), &end);
    if (end == text.c_str()) return {first, errc::invalid_argument};
    const char* ptr = first + (end - text.c_str());
    if (errno == ERANGE) return {ptr, errc::result_out_of_range};
    value = v;
    return {ptr, errc()};
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format fmt = chars_format::general) {
    return fromCharsReal<double>(first, last, value, fmt, std::strtod);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format fmt = chars_format::general) {
    return fromCharsReal<float>(first, last, value, fmt, std::strtof);
}

} // namespace std

namespace engine::compat {
inline unsigned helperThreads(unsigned) {
    return 0;
}
inline constexpr clockid_t kThreadCpuClock = CLOCK_MONOTONIC;
} // namespace engine::compat

#endif

namespace engine::compat {
// A hash constant in the width of size_t: `wide` where size_t has 64 bits, `narrow` where it has 32.
constexpr std::size_t sizeConstant(std::uint64_t wide, std::uint32_t narrow) {
    if constexpr (sizeof(std::size_t) >= 8)
        return static_cast<std::size_t>(wide);
    else
        return narrow;
}
} // namespace engine::compat
