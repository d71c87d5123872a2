#pragma once
// sapienta --print: one passage on standard output, drawn as the window's
// first draw would be, with no display and no toolkit platform.

namespace sapienta {

// Writes it and returns the exit status: 0, or 1 with one line on stderr
// when the passage could not be written (a closed pipe, a full disk).
int printPassage();

} // namespace sapienta
