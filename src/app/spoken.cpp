#include "app/spoken.h"

#include "app/blanklabel.h"
#include "core/text.h"
#include "savefile/passagewriter.h"

namespace sapienta {

std::u16string windowAccessibleName(std::u16string_view labelText)
{
    std::u16string name = u"Sapienta";
    std::u16string_view citation = labelText.substr(0, labelText.find_first_of(u"\r\n"));
    if (citation.empty())
        return name;
    name += u", ";
    // The citation's no-break space is there for the layout; braille
    // displays and some voices do better with a plain one.
    for (const char16_t c : citation)
        name += c == u'\u00A0' ? u' ' : c;
    return name;
}

std::u16string spokenPassage(std::u16string_view labelText)
{
    // Silence would leave a blind user wondering whether the key was heard.
    if (isBlankLabel(labelText))
        return u"Empty window";
    return std::u16string(labelText);
}

std::u16string savedAnnouncement(const SaveResult &result)
{
    // The file as it was opened may carry a folder of its own; the folder
    // field is already absolute.
    std::string path = result.folder;
    const std::string::size_type slash = result.file.rfind('/');
    const std::string name = slash == std::string::npos ? result.file : result.file.substr(slash + 1);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
    return u"Saved to " + utf8ToUtf16(path);
}

} // namespace sapienta
