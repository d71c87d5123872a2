#include "passages/passage.h"

namespace sapienta {

std::u16string shownText(const Passage &entry)
{
    std::u16string text;
    text.reserve(entry.citation.size() + 4 + entry.passage.size());
    text.append(entry.citation);
    text.append(u"\r\n\r\n");
    text.append(entry.passage);
    return text;
}

} // namespace sapienta
