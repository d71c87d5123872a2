#pragma once
// The About box's title and body, as plain text the Qt side only shows.
// Kept here, not in the widgets, so the text is tested without a window.

#include <string>
#include <string_view>

namespace sapienta {

inline constexpr std::u16string_view kAboutTitle =
    u"Sapienta!       The gift of Wisdom that keeps on giving .......";

// The nine lines joined by CR LF, no break after the last.
std::u16string aboutBody();

} // namespace sapienta
