#pragma once
// Error values for the serializer: every failure says what went wrong and, when it concerns input bytes, at
// which byte offset. Nothing in this module throws past its entry points.
#include <cassert>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>
#include <variant>

namespace engine::serial {

struct Error {
    static constexpr std::size_t kNoOffset = std::numeric_limits<std::size_t>::max();

    std::string message;
    std::size_t offset = kNoOffset; // byte offset in the input (reader), or kNoOffset

    bool hasOffset() const { return offset != kNoOffset; }
    // "message (at byte 123 = 0x7b)" or just the message.
    std::string describe() const;
};

template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::move(value)) {}
    Result(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() {
        assert(ok());
        return *std::get_if<0>(&v_);
    }
    const T& value() const {
        assert(ok());
        return *std::get_if<0>(&v_);
    }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const {
        assert(!ok());
        return *std::get_if<1>(&v_);
    }

private:
    std::variant<T, Error> v_;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Error& error() const {
        assert(!ok_);
        return error_;
    }

private:
    Error error_;
    bool ok_ = true;
};

using Status = Result<void>;

} // namespace engine::serial
