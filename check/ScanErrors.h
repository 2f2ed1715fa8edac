#pragma once
// What the header scan throws when a row cannot be made: the check that
// called it is abandoned with the message.

#include <stdexcept>

namespace skarrow {

/// The general error that carries only its message ("List index out of bounds (n)").
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A text that should hold a number but does not.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace skarrow
