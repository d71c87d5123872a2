/*
 * Backs the range and floating-point checks: values and status flags are tested here, and whatever
 * fails leaves as a RuntimeError, so callers go on only with numbers that passed.
 */
#include "core/checked.h"

#include "core/runtimeerror.h"

#include <cfenv>
#include <cmath>
#include <string>

namespace sapienta {

namespace {

constexpr int kTestedExceptions = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

} // namespace

void raiseInt16Overflow(double value)
{
    throw RuntimeError(ErrorKind::Overflow,
                       "the value " + std::to_string(value) + " does not fit a 16-bit integer");
}

void raiseCounterOverflow()
{
    throw RuntimeError(ErrorKind::Overflow, "the counter would pass 32767");
}

std::int16_t roundToInt16(double value)
{
    // Ties made explicit rather than left to the current rounding mode.
    double whole = std::round(value);
    // std::round takes ties away from zero, so a tie is halved first: 2.5 gives round(1.25) = 1,
    // then 2. 32767.5 becomes 32768 and overflows.
    if (std::fabs(value - std::trunc(value)) == 0.5)
        whole = 2.0 * std::round(value / 2.0);
    return wholeToInt16(whole, value);
}

FloatingPointCheck::FloatingPointCheck() noexcept
{
    std::feclearexcept(kTestedExceptions);
}

double FloatingPointCheck::test(double value) const
{
    const int raised = std::fetestexcept(kTestedExceptions);
    if (raised != 0 || !std::isfinite(value)) {
        std::string what = (raised & FE_INVALID) || std::isnan(value) ? "invalid operation"
                           : (raised & FE_DIVBYZERO)                    ? "division by zero"
                                                                        : "overflow";
        // Flags left raised would make a later test() fail for an error already reported.
        std::feclearexcept(kTestedExceptions);
        throw RuntimeError(ErrorKind::FloatingPoint, what);
    }
    return value;
}

} // namespace sapienta
