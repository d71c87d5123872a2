#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sapienta {

// Everything the window remembers. Two mode flags are Booleans that may also be
// empty (an empty one counts as off); the others are 16-bit, -1 meaning on.
struct FormState {
    std::optional<bool> ColorMode;
    std::optional<bool> BlackWhiteMode;
    std::int16_t WhiteBlackMode = 0;
    std::int16_t ColorIndex = 0;
    std::int16_t QuoteIndex = 0;
    std::int16_t DrawRound = 0;
    std::int16_t SpinRound = 0;
    std::u16string CurrentCaption;
    std::u16string PreviousCaption;
};

inline constexpr std::int16_t kFlagOn = -1;
inline constexpr std::int16_t kFlagOff = 0;

} // namespace sapienta
