#include "app/about.h"

#include <array>

#ifndef SAPIENTA_DOCDIR
#define SAPIENTA_DOCDIR "/usr/share/doc/sapienta"
#endif

namespace sapienta {

namespace {
constexpr char16_t kDocLine[] = u"Documentation: " SAPIENTA_DOCDIR "/README.md";
}

std::u16string aboutBody()
{
    const std::array<std::u16string_view, 9> lines{
        u"Sapienta:   by God, through King Solomon.",
        u"",
        u"Written in C++ with Qt 6 for Linux.",
        u"By the Sapienta developers.",
        u"",
        u"Click the passage or press a key for another.    ",
        u"",
        kDocLine,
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
