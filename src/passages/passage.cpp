/*
 * Joins a passage's citation and text into one string, separated by a blank line.
 */
#include "passages/passage.h"

namespace sapienta {

std::u16string shownText(const Passage &passage)
{
    std::u16string text;
    // The 4 counts the two CR LF pairs.
    text.reserve(passage.citation.size() + 4 + passage.text.size());
    text.append(passage.citation);
    text.append(u"\r\n\r\n");
    text.append(passage.text);
    return text;
}

} // namespace sapienta
