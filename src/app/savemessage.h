#pragma once
// The message of a save that failed, with names in it that cannot pass for
// the message's own text: a folder may be named anything, line breaks and
// direction overrides included.

#include <cstddef>
#include <string>
#include <string_view>

namespace sapienta {

struct SaveResult;

// The longest a name is shown in the box before it is shortened, in
// characters: a path of that length fits the box's width.
inline constexpr std::size_t kLongestShownName = 100;

// A name (bytes, UTF-8 where they are valid) as the message shows it. Line
// breaks, other control characters, characters that change the direction of
// text or take no room, and bytes that are no UTF-8 are written as escapes
// (\n, \r, \t, \\, \xNN for a byte, \uNNNN for a character), so that every
// one is seen and none can start a line of its own or turn the text around.
// Beyond `longest` characters the middle is left out, marked "[... N
// characters not shown ...]"; 0 keeps it whole.
std::u16string shownName(std::string_view name, std::size_t longest);

struct SaveMessage {
    std::u16string body;
    // The file, folder and reason in full, escaped but not shortened, where
    // the body had to shorten any; empty otherwise.
    std::u16string details;
};

// "The passage was not saved.", then the file, the folder and the reason.
SaveMessage failedSaveMessage(const SaveResult &result);

} // namespace sapienta
