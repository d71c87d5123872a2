#pragma once

#include <string>
#include <string_view>

namespace sapienta {

inline constexpr std::u16string_view kAboutTitle =
    u"Sapienta!       The gift of Wisdom that keeps on giving .......";

// The nine lines joined by CR LF, no break after the last.
std::u16string aboutBody();

} // namespace sapienta
