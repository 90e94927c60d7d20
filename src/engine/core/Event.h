#pragma once
// Multicast events: handlers run in subscription order. Subscribing, unsubscribing or destroying objects from
// a handler during a raise is safe: removed handlers are skipped at once, added ones run from the next raise.
// Handlers bound to an engine object are skipped once that object no longer exists.
#include "engine/core/Object.h"

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace engine {

template <class... Args> class Event {
    // Handlers receive the raised values by reference, so a raise copies nothing on the way.
    template <class A> using Pass = std::conditional_t<std::is_reference_v<A>, A, const A&>;

public:
    // A member handler is kept as a plain thunk: the object, the member and one function that calls it.
    template <class T> void subscribe(T* obj, void (T::*method)(Args...)) {
        Sub s;
        s.instance = obj;
        s.method = keyOf(method);
        if constexpr (std::is_base_of_v<Object, T>) s.liveness = static_cast<Object*>(obj)->id();
        s.thunk = &callMember<T>;
        subs_.push_back(std::move(s));
    }
    template <class T> void unsubscribe(T* obj, void (T::*method)(Args...)) {
        const auto key = keyOf(method);
        for (auto& s : subs_)
            if (!s.removed && s.instance == obj && s.method == key) {
                s.removed = true;
                dirty_ = true;
                break;
            }
        compactIfIdle();
    }
    // A free handler; returns a token for unsubscribe.
    int subscribe(std::function<void(Args...)> fn) {
        Sub s;
        s.token = ++lastToken_;
        // Boxed, so that it stays where it is while handlers grow the list during a raise.
        s.free = std::make_unique<std::function<void(Args...)>>(std::move(fn));
        s.instance = s.free.get();
        s.thunk = &callFree;
        subs_.push_back(std::move(s));
        return s.token;
    }
    void unsubscribe(int token) {
        for (auto& s : subs_)
            if (!s.removed && s.token == token) {
                s.removed = true;
                dirty_ = true;
            }
        compactIfIdle();
    }
    void raise(Args... args) {
        ++raising_;
        const std::size_t n = subs_.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Sub& s = subs_[i];
            if (s.removed) continue;
            if (s.liveness && !detail::resolve(s.liveness)) continue;
            // Taken out first: the handler may subscribe and move the list. Boxed free handlers and objects
            // stay put, and nothing is removed from the list until the outermost raise is over.
            void* const instance = const_cast<void*>(s.instance);
            const Key method = s.method;
            const Thunk thunk = s.thunk;
            thunk(instance, method, args...);
        }
        --raising_;
        compactIfIdle();
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (auto& s : subs_)
            n += !s.removed;
        return n;
    }
    bool empty() const { return size() == 0; }
    void clear() {
        for (auto& s : subs_)
            s.removed = true;
        dirty_ = true;
        compactIfIdle();
    }

private:
    using Key = std::array<unsigned char, 2 * sizeof(void*)>;
    using Thunk = void (*)(void* instance, const Key& method, Pass<Args>... args);
    template <class M> static Key keyOf(M m) {
        static_assert(sizeof(M) <= sizeof(Key));
        Key k{};
        std::memcpy(k.data(), &m, sizeof(M));
        return k;
    }
    template <class T> static void callMember(void* instance, const Key& key, Pass<Args>... args) {
        void (T::*method)(Args...);
        std::memcpy(&method, key.data(), sizeof method);
        (static_cast<T*>(instance)->*method)(args...);
    }
    static void callFree(void* instance, const Key&, Pass<Args>... args) {
        (*static_cast<std::function<void(Args...)>*>(instance))(args...);
    }
    struct Sub {
        const void* instance = nullptr;
        Key method{};
        int token = 0;
        ObjectId liveness;
        Thunk thunk = nullptr;
        std::unique_ptr<std::function<void(Args...)>> free;
        bool removed = false;

        Sub() = default;
        Sub(Sub&&) noexcept = default;
        Sub& operator=(Sub&&) noexcept = default;
        // A copied event (a copied behaviour) gets handlers of its own.
        Sub(const Sub& o)
            : instance(o.instance), method(o.method), token(o.token), liveness(o.liveness), thunk(o.thunk),
              removed(o.removed) {
            if (o.free) {
                free = std::make_unique<std::function<void(Args...)>>(*o.free);
                instance = free.get();
            }
        }
        Sub& operator=(const Sub& o) {
            if (this != &o) *this = Sub(o);
            return *this;
        }
    };
    void compactIfIdle() {
        if (raising_ || !dirty_) return;
        std::erase_if(subs_, [](const Sub& s) { return s.removed; });
        dirty_ = false;
    }
    std::vector<Sub> subs_;
    int raising_ = 0;
    bool dirty_ = false;
    int lastToken_ = 0;
};

} // namespace engine
