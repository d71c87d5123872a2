#pragma once
// The passage as the clipboard takes it: the label's text as plain text with
// the clipboard's line breaks.

#include <string>
#include <string_view>

namespace sapienta {

// True when the label shows something: not empty, not blanks and line breaks
// alone (the label of Previous before any earlier passage is empty).
bool hasTextToCopy(std::u16string_view labelText);

// The label's text with each CR LF as one LF, the clipboard's line break on
// the desktops the program runs on. Every other character stays as it is, the
// citation's no-break space included: the copy is the passage as shown.
std::u16string clipboardText(std::u16string_view labelText);

} // namespace sapienta
