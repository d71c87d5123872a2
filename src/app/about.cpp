/*
 * Joins fixed lines and one found at run time, where the documentation lies, into the About box's
 * single string.
 */
#include "app/about.h"

#include "app/documentation.h"
#include "core/text.h"

#include <array>

namespace sapienta {

std::u16string aboutBody()
{
    // A file that exists on this system, or the manual page.
    const std::u16string docLine = u"Documentation: " + utf8ToUtf16(documentation());
    // The array holds views, not copies, so docLine must be a named string that lives until the
    // loop is done; a temporary in its place would leave a dangling view.
    const std::array<std::u16string_view, 9> lines{
        u"Sapienta:   by God, through King Solomon.",
        u"",
        u"Written in C++ with Qt 6 for Linux.",
        u"By the Sapienta developers.",
        u"",
        u"Click the passage or press a key for another.    ",
        u"",
        docLine,
        u"Contact: the Sapienta developers, through the project's issue tracker.",
    };
    std::u16string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            body += u"\r\n";
        body += lines[i];
    }
    return body;
}

} // namespace sapienta
