#pragma once
// Replaces the global operator new and delete of the test program that includes it, so a test can count the
// heap allocations a stretch of code makes. Include it in exactly one source file of a program.
//
// The counters are atomic: a GL driver allocates on threads of its own while a count runs.
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace testing_alloc {

inline std::atomic<bool> counting{false};
inline std::atomic<long> allocations{0};
// Print a backtrace of each counted allocation on standard error.
inline std::atomic<bool> trace{false};

inline void* countedMalloc(std::size_t n) noexcept {
    if (counting) {
        ++allocations;
        if (trace) {
            counting = false; // the backtrace allocates too
            void* frames[24];
            const int k = backtrace(frames, 24);
            static const char line[] = "---- allocation\n";
            (void)!write(2, line, sizeof line - 1);
            backtrace_symbols_fd(frames, k, 2);
            counting = true;
        }
    }
    return std::malloc(n ? n : 1);
}

inline void* countedOrThrow(std::size_t n) {
    if (void* p = countedMalloc(n)) return p;
    throw std::bad_alloc();
}

} // namespace testing_alloc

// Every plain form is replaced, so each block is freed the way it was allocated (sanitizers check that).
void* operator new(std::size_t n) {
    return testing_alloc::countedOrThrow(n);
}
void* operator new[](std::size_t n) {
    return testing_alloc::countedOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return testing_alloc::countedMalloc(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return testing_alloc::countedMalloc(n);
}
// g++ 12 inlines these into the standard containers and then flags free() on memory from operator new,
// although every operator new above allocates with malloc: a known false positive, silenced for these only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop
