#pragma once
// Errors as values at the boundaries of the settings store and the filter
// list: a status and a message in one object.

#include <optional>
#include <string>
#include <utility>

namespace skarrow {

/// Success, or a failure with a message that says what went wrong.
class Status {
public:
    Status() = default;
    /// A failure carrying message.
    static Status Error(std::string message) { return Status(std::move(message)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    /// Empty on success.
    const std::string& message() const { return message_; }

private:
    explicit Status(std::string message) : ok_(false), message_(std::move(message)) {}

    bool ok_ = true;
    std::string message_;
};

/// A value, or the failure that kept it from being produced. value() of a
/// failed result is a programming error and throws std::bad_optional_access.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}                 // NOLINT: implicit
    Result(Status failure) : status_(std::move(failure)) {}  // NOLINT: implicit

    bool ok() const { return status_.ok(); }
    explicit operator bool() const { return status_.ok(); }
    const Status& status() const { return status_; }
    const T& value() const { return value_.value(); }
    T& value() { return value_.value(); }

private:
    Status status_;
    std::optional<T> value_;
};

}  // namespace skarrow
