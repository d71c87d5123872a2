/*
 * Tells whether a label has text to copy and rewrites its line breaks.
 */
#include "app/copiedtext.h"

#include "app/blanklabel.h"

namespace sapienta {

bool hasTextToCopy(std::u16string_view labelText)
{
    return !isBlankLabel(labelText);
}

std::u16string clipboardText(std::u16string_view labelText)
{
    std::u16string text;
    text.reserve(labelText.size());
    for (std::size_t i = 0; i < labelText.size(); ++i) {
        // Only a CR with an LF after it is dropped: "a\r\nb" becomes "a\nb", while a lone or final
        // CR stays.
        if (labelText[i] == u'\r' && i + 1 < labelText.size() && labelText[i + 1] == u'\n')
            continue; // the LF that follows stands for the pair
        text += labelText[i];
    }
    return text;
}

} // namespace sapienta
