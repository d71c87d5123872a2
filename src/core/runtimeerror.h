#pragma once
// The one error type of the program. Nothing below the toolkit line catches it:
// it unwinds to the event entry point of the Qt side, which reports it in a
// message box and ends the program with a non-zero status.

#include <stdexcept>
#include <string>

namespace sapienta {

enum class ErrorKind {
    Overflow,        // a 16-bit conversion or counter step left -32768..32767
    FloatingPoint,   // invalid operation, division by zero or overflow
    InvalidArgument, // a service was handed a value outside its domain
};

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(ErrorKind kind, const std::string &detail);

    ErrorKind kind() const noexcept { return m_kind; }
    // Short name of the kind, e.g. "Overflow".
    static const char *kindName(ErrorKind kind) noexcept;

private:
    ErrorKind m_kind;
};

} // namespace sapienta
