#include "app/spoken.h"

#include "app/blanklabel.h"
#include "core/text.h"
#include "savefile/passagewriter.h"

namespace sapienta {

namespace {

bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\u00A0';
}

// The last part of a path without trailing slashes; empty for the root.
std::u16string_view lastPart(std::u16string_view path)
{
    while (path.size() > 1 && path.back() == u'/')
        path.remove_suffix(1);
    if (path == u"/")
        return {};
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string folderSaid(std::u16string_view folder)
{
    const std::u16string_view name = lastPart(folder);
    if (name.empty())
        return u"the root folder";
    return u"the folder " + std::u16string(name);
}

// One line of a box as said.
std::u16string spokenLine(std::u16string_view line)
{
    std::u16string said;
    std::size_t i = 0;
    while (i < line.size()) {
        if (isBlank(line[i])) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
            said += u' ';
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        std::u16string_view word = line.substr(i, end - i);
        i = end;
        if (word.size() >= 2 && word.find_first_not_of(u'.') == std::u16string_view::npos)
            continue; // a run of full stops
        said += word.front() == u'/' ? spokenPath(word) : std::u16string(word);
    }
    // The blanks that stood around what was left out.
    const std::size_t first = said.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    said.erase(said.find_last_not_of(u' ') + 1);
    said.erase(0, first);
    for (std::size_t at = said.find(u"  "); at != std::u16string::npos; at = said.find(u"  ", at))
        said.erase(at, 1);
    return said;
}

} // namespace

std::u16string spokenPassage(std::u16string_view labelText)
{
    // Silence would leave a blind user wondering whether the key was heard.
    if (isBlankLabel(labelText))
        return u"Empty window";
    return std::u16string(labelText);
}

std::u16string spokenPath(std::u16string_view path)
{
    if (path.empty() || path.front() != u'/')
        return std::u16string(path);
    while (path.size() > 1 && path.back() == u'/')
        path.remove_suffix(1);
    const std::u16string_view name = lastPart(path);
    if (name.empty())
        return u"the root folder";
    std::u16string_view folder = path.substr(0, path.size() - name.size());
    while (folder.size() > 1 && folder.back() == u'/')
        folder.remove_suffix(1);
    return std::u16string(name) + u" in " + folderSaid(folder);
}

std::u16string savedAnnouncement(const SaveResult &result, bool sayFolder)
{
    // The file as it was opened may carry a folder of its own; the folder
    // field is already absolute.
    const std::u16string file = utf8ToUtf16(result.file);
    std::u16string said = u"Saved to " + std::u16string(lastPart(file));
    if (sayFolder)
        said += u" in " + folderSaid(utf8ToUtf16(result.folder));
    return said;
}

std::u16string spokenBoxText(std::u16string_view text)
{
    std::u16string said;
    for (;;) {
        const std::size_t end = text.find(u"\r\n");
        said += spokenLine(text.substr(0, end));
        if (end == std::u16string_view::npos)
            return said;
        said += u"\r\n";
        text.remove_prefix(end + 2);
    }
}

} // namespace sapienta
