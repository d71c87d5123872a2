#pragma once
// Guarded 16-bit arithmetic: every conversion and counter step either lands in
// -32768..32767 or raises an Overflow RuntimeError; floating-point results are
// tested for invalid operation, division by zero and overflow before use.

#include <cmath>
#include <cstdint>

namespace sapienta {

// Nearest integer, a tie going to the even one (2.5 -> 2, -0.5 -> 0).
std::int16_t roundToInt16(double value);

// The throwing paths, kept out of line so the checks below inline cheaply
// into the draw's 1000-round loop.
[[noreturn]] void raiseInt16Overflow(double value);
[[noreturn]] void raiseCounterOverflow();

// A whole number rounded from `original` as a 16-bit integer, or Overflow.
inline std::int16_t wholeToInt16(double whole, double original)
{
    // NaN fails both comparisons and so is an overflow too.
    if (!(whole >= -32768.0 && whole <= 32767.0))
        raiseInt16Overflow(original);
    return static_cast<std::int16_t>(whole);
}

// Greatest integer not above the value (-0.5 -> -1).
inline std::int16_t floorToInt16(double value)
{
    return wholeToInt16(std::floor(value), value);
}

// counter + 1, raising Overflow instead of wrapping past 32767.
inline void stepCounter(std::int16_t &counter)
{
    if (counter == INT16_MAX)
        raiseCounterOverflow();
    ++counter;
}

// Clears the floating-point status flags when made; test() raises a
// FloatingPoint error when invalid operation, division by zero or overflow
// happened since, or when the value handed in is not finite (which those
// exceptions produce). Underflow and inexact are ignored.
class FloatingPointCheck {
public:
    FloatingPointCheck() noexcept;
    double test(double value) const;
};

} // namespace sapienta
