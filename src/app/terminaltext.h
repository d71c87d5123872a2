#pragma once
// A passage as text for a terminal, a pipe or a file: the citation, a blank
// line, the passage, a newline; wrapped on word boundaries for a terminal, one
// line per paragraph otherwise, and in bytes the locale can show. Pure
// functions: the caller asks the system for the locale's character set and
// the terminal's width.

#include "passages/passage.h"

#include <string>
#include <string_view>
#include <vector>

namespace sapienta {

// Even a wide terminal gets lines no longer than this: longer ones are hard to read.
inline constexpr int kWidestTerminalLine = 80;

struct TerminalOutput {
    bool utf8 = false; // the locale's character set is UTF-8
    int width = 0;     // columns to wrap at; 0 keeps each paragraph on one line
};

// Whether nl_langinfo(CODESET) names UTF-8 ("UTF-8", "utf8", ...).
bool isUtf8Codeset(std::string_view codeset);

// The width to wrap at: 0 (no wrapping) when standard output is no terminal;
// else the terminal's columns, at most 80. A terminal that reports no width
// (0 columns, or the question failed: pass 0) gets 80.
int terminalWrapWidth(bool isTerminal, int columns);

// The paragraph in lines of at most width characters, broken at blanks
// (U+0020; the no-break space holds its two sides together). The blanks at a
// break go, the others stay; a word longer than the width is cut at it.
// width <= 0 gives the paragraph as its one line.
std::vector<std::u16string> wrapParagraph(std::u16string_view paragraph, int width);

// The text in UTF-8, or else in the ASCII that every locale shows: the
// no-break space as a blank, any other character outside ASCII as '?'.
// Control characters (C0, DEL, C1) are '?' in both.
std::string encodeForTerminal(std::u16string_view text, bool utf8);

// The whole of what is printed for a passage.
std::string terminalText(const Passage &passage, const TerminalOutput &output);

} // namespace sapienta
