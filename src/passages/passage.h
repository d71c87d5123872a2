#pragma once
// A passage as data, the text the label shows for it, and the one shown
// at start-up.

#include <cstdint>
#include <string>
#include <string_view>

namespace sapienta {

// One passage as the label shows it. The views point at static text: passages
// are fixed content and never change while the program runs.
struct Passage {
    std::int16_t index = 0;    // 1..567 for a catalogue row; 0 for the opening passage
    std::u16string_view citation; // "Proverbs", a separator (U+00A0, or a space in one row), the reference
    std::int16_t fontSize = 36;   // points: 24 or 36
    std::u16string_view text;      // one paragraph of printable ASCII
};

// The label text of a passage: citation, CR LF, CR LF, text.
std::u16string shownText(const Passage &passage);

// Shown at start-up and answered for every index outside 1..567.
inline constexpr Passage kOpeningPassage{
    0,
    u"Proverbs\u00A09:10",
    36,
    u"The fear of the LORD is the beginning of wisdom: and the knowledge of the holy is "
    u"understanding.",
};

} // namespace sapienta
