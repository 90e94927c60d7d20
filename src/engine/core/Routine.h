#pragma once
// Timed routines: C++20 coroutines owned by a behaviour and resumed by the engine once per frame.
//   Routine Blink(Behaviour* self) { for (;;) { ...; co_await Wait(0.5f); } }
// Awaiters resume inline where they can (returning bool from await_suspend) so that chains of routines that
// finish at once never grow the stack. Write routines as member functions or free functions taking arguments
// by value: a capturing lambda coroutine dangles after its first suspension.
#include "engine/core/WebCompat.h" // <coroutine>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class Engine;
class Behaviour;

namespace detail {
// Coroutine frames come from per-size free lists, so a routine started in a warm frame allocates nothing.
void* allocateRoutineFrame(std::size_t bytes);
void freeRoutineFrame(void* frame, std::size_t bytes) noexcept;
// False in address-sanitized builds, where every routine frame is a real allocation the sanitizer can track.
bool routineFramesPooled() noexcept;
} // namespace detail

enum class WaitKind : std::uint8_t { None, Time, Frame, Child };

class Routine {
public:
    struct promise_type {
        Engine* engine = nullptr;
        WaitKind wait = WaitKind::None;
        double resumeAt = 0;                        // game time for WaitKind::Time
        std::uint64_t waitFrame = 0;                // the frame in which the routine suspended
        std::coroutine_handle<promise_type> parent; // a routine awaiting this one
        bool cancelled = false;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        static void* operator new(std::size_t bytes) { return detail::allocateRoutineFrame(bytes); }
        static void operator delete(void* frame, std::size_t bytes) noexcept {
            detail::freeRoutineFrame(frame, bytes);
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool valid() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // co_await on a routine runs it as a child of the awaiting routine; the parent continues when it ends.
    bool await_ready() const noexcept { return !h_; }
    template <class P> bool await_suspend(std::coroutine_handle<P> parent);
    void await_resume() const noexcept {}

private:
    void reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

namespace detail {
// Runs the child until its first suspension; returns true when it has not finished (the parent must suspend).
bool startChild(Routine::Handle parent, Routine::Handle child);
} // namespace detail

template <class P> bool Routine::await_suspend(std::coroutine_handle<P> parent) {
    static_assert(std::is_same_v<P, promise_type>, "routines may only await inside routines");
    return detail::startChild(parent, release());
}

// Waits the given seconds of game time (frozen while the time scale is 0). Resumes in a later frame, never in
// the frame it was issued in.
struct Wait {
    float seconds;
    explicit Wait(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits until the next frame in which game time moves on (none passes while the time scale is 0).
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Identifies a started routine so it can be stopped.
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
};

} // namespace engine
