#include "app/terminaltext.h"

#include "core/text.h"

#include <algorithm>
#include <cctype>

namespace sapienta {

namespace {
constexpr char16_t kBlank = u' ';
constexpr char16_t kNoBreakSpace = u'\u00A0';
} // namespace

bool isUtf8Codeset(std::string_view codeset)
{
    // Spelled "UTF-8" by glibc; "utf8" and "UTF8" by some locale names.
    std::string letters;
    for (const char c : codeset)
        if (c != '-' && c != '_')
            letters.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return letters == "utf8";
}

int terminalWrapWidth(bool isTerminal, int columns)
{
    if (!isTerminal)
        return 0;
    if (columns <= 0)
        return kWidestTerminalLine;
    return std::min(columns, kWidestTerminalLine);
}

std::vector<std::u16string> wrapParagraph(std::u16string_view paragraph, int width)
{
    if (width <= 0)
        return {std::u16string(paragraph)};

    const auto limit = static_cast<std::size_t>(width);
    std::vector<std::u16string> lines;
    std::u16string line;
    std::size_t pos = 0;
    bool first = true;
    while (pos < paragraph.size()) {
        // The blanks before the next word, then the word.
        const std::size_t wordStart = std::min(paragraph.find_first_not_of(kBlank, pos), paragraph.size());
        if (wordStart == paragraph.size())
            break; // blanks at the end show nothing
        const std::size_t wordEnd = std::min(paragraph.find(kBlank, wordStart), paragraph.size());
        std::u16string_view gap = paragraph.substr(pos, wordStart - pos);
        std::u16string_view word = paragraph.substr(wordStart, wordEnd - wordStart);
        pos = wordEnd;

        // A paragraph's own leading blanks stay where they fit; between words
        // the blanks stay within a line and go at a break.
        if (!line.empty() || first) {
            if (line.size() + gap.size() + word.size() <= limit) {
                line.append(gap).append(word);
                first = false;
                continue;
            }
            if (!line.empty())
                lines.push_back(std::move(line));
            line.clear();
        }
        first = false;
        while (word.size() > limit) {
            lines.emplace_back(word.substr(0, limit));
            word.remove_prefix(limit);
        }
        line.assign(word);
    }
    if (!line.empty() || lines.empty())
        lines.push_back(std::move(line));
    return lines;
}

std::string encodeForTerminal(std::u16string_view text, bool utf8)
{
    // Control characters would move the cursor or change the terminal's
    // state: none is in the catalogue, and none goes out.
    const auto isControl = [](char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); };
    if (utf8) {
        std::u16string shown(text);
        std::replace_if(shown.begin(), shown.end(), isControl, u'?');
        return utf16ToUtf8(shown);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isControl(c)) {
            out.push_back('?');
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c == kNoBreakSpace) {
            out.push_back(' ');
        } else {
            // One mark for a whole surrogate pair: one character, one column.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
                ++i;
            out.push_back('?');
        }
    }
    return out;
}

std::string terminalText(const Passage &passage, const TerminalOutput &output)
{
    std::string text;
    for (const std::u16string &line : wrapParagraph(passage.citation, output.width))
        text += encodeForTerminal(line, output.utf8) + '\n';
    text += '\n';
    for (const std::u16string &line : wrapParagraph(passage.text, output.width))
        text += encodeForTerminal(line, output.utf8) + '\n';
    return text;
}

} // namespace sapienta
