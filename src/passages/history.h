#pragma once
// The two shown texts Previous goes back between; header-only, as it is
// one small step the window logic takes after every draw.

#include <string>
#include <string_view>

namespace sapienta {

// One step of the two-deep memory behind Previous: what was current becomes
// previous, and the text now shown becomes current.
inline void rememberShownText(std::u16string &current, std::u16string &previous,
                              std::u16string_view shown)
{
    previous = std::move(current);
    current.assign(shown);
}

} // namespace sapienta
