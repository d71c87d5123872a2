/*
 * Builds an error's text from its kind's name and the detail, as in "Overflow: the counter would
 * pass 32767".
 */
#include "core/runtimeerror.h"

namespace sapienta {

const char *RuntimeError::kindName(ErrorKind kind) noexcept
{
    switch (kind) {
    case ErrorKind::Overflow:
        return "Overflow";
    case ErrorKind::FloatingPoint:
        return "Floating-point error";
    case ErrorKind::InvalidArgument:
        return "Invalid argument";
    }
    // Reached only by a value that is none of the enumerators.
    return "Run-time error";
}

RuntimeError::RuntimeError(ErrorKind kind, const std::string &detail)
    : std::runtime_error(std::string(kindName(kind)) + ": " + detail), m_kind(kind)
{
}

} // namespace sapienta
