#pragma once
// Outcome of a platform call that can fail for reasons outside the program (disk, permissions, missing
// files): either a value or a message fit to print or log. Nothing here throws.
#include <optional>
#include <string>
#include <utility>

namespace engine::platform {

class [[nodiscard]] Status {
public:
    static Status success() { return Status(); }
    static Status failure(std::string message) { return Status(std::move(message)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // Empty on success.
    const std::string& error() const { return error_; }

private:
    Status() = default;
    explicit Status(std::string message) : ok_(false), error_(std::move(message)) {}
    bool ok_ = true;
    std::string error_;
};

template <class T> class [[nodiscard]] Result {
public:
    static Result success(T value) {
        Result r;
        r.value_.emplace(std::move(value));
        return r;
    }
    static Result failure(std::string message) {
        Result r;
        r.error_ = std::move(message);
        return r;
    }
    // Carries the message of a failed Status into a Result of another type.
    static Result failure(const Status& status) { return failure(status.error()); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only valid when ok().
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    // Empty on success.
    const std::string& error() const { return error_; }

private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

} // namespace engine::platform
