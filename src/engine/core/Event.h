#pragma once
// Multicast events: handlers run in subscription order. Subscribing, unsubscribing or destroying objects from a
// handler during a raise is safe: removed handlers are skipped at once, added ones run from the next raise.
// Handlers bound to an engine object are skipped once that object no longer exists.
#include "engine/core/Object.h"

#include <array>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

namespace engine {

template <class... Args> class Event {
public:
    template <class T> void subscribe(T* obj, void (T::*method)(Args...)) {
        Sub s;
        s.instance = obj;
        s.method = keyOf(method);
        if constexpr (std::is_base_of_v<Object, T>) s.liveness = static_cast<Object*>(obj)->id();
        s.fn = [obj, method](Args... a) { (obj->*method)(a...); };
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
        s.fn = std::move(fn);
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
            if (subs_[i].removed) continue;
            if (subs_[i].liveness && !detail::resolve(subs_[i].liveness)) continue;
            // Copy: the handler may subscribe and grow the vector.
            auto fn = subs_[i].fn;
            fn(args...);
        }
        --raising_;
        compactIfIdle();
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (auto& s : subs_) n += !s.removed;
        return n;
    }
    bool empty() const { return size() == 0; }
    void clear() {
        for (auto& s : subs_) s.removed = true;
        dirty_ = true;
        compactIfIdle();
    }

private:
    using Key = std::array<unsigned char, 2 * sizeof(void*)>;
    template <class M> static Key keyOf(M m) {
        static_assert(sizeof(M) <= sizeof(Key));
        Key k{};
        std::memcpy(k.data(), &m, sizeof(M));
        return k;
    }
    struct Sub {
        const void* instance = nullptr;
        Key method{};
        int token = 0;
        ObjectId liveness;
        std::function<void(Args...)> fn;
        bool removed = false;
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
