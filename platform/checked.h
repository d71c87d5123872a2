#pragma once
// Guarded 16-bit arithmetic: every conversion and counter step either lands in
// -32768..32767 or raises an Overflow RuntimeError; floating-point results are
// tested for invalid operation, division by zero and overflow before use.

#include <cstdint>

namespace sapienta {

// Nearest integer, a tie going to the even one (2.5 -> 2, -0.5 -> 0).
std::int16_t RoundToInt16(double value);

// Greatest integer not above the value (-0.5 -> -1).
std::int16_t FloorToInt16(double value);

// counter + 1, raising Overflow instead of wrapping past 32767.
void StepCounter(std::int16_t &counter);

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
