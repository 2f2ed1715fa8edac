#pragma once
// Errors of the settings store as values: a status and a message in one object.

#include <optional>
#include <string>
#include <utility>

namespace skarrow {

/// Success, or a failure with a message that says what went wrong.
class StoreStatus {
public:
    StoreStatus() = default;
    /// A failure carrying message.
    static StoreStatus Error(std::string message) { return StoreStatus(std::move(message)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    /// Empty on success.
    const std::string& message() const { return message_; }

private:
    explicit StoreStatus(std::string message) : ok_(false), message_(std::move(message)) {}

    bool ok_ = true;
    std::string message_;
};

/// A value, or the failure that kept it from being produced. value() of a
/// failed result is a programming error and throws std::bad_optional_access.
template <class T>
class StoreResult {
public:
    StoreResult(T value) : value_(std::move(value)) {}                 // NOLINT: implicit
    StoreResult(StoreStatus failure) : status_(std::move(failure)) {}  // NOLINT: implicit

    bool ok() const { return status_.ok(); }
    explicit operator bool() const { return status_.ok(); }
    const StoreStatus& status() const { return status_; }
    const T& value() const { return value_.value(); }
    T& value() { return value_.value(); }

private:
    StoreStatus status_;
    std::optional<T> value_;
};

}  // namespace skarrow
