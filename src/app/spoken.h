#pragma once
// What a screen reader says about the window beyond what it shows: the
// window's accessible name and the words after a save or a copy.

#include <string>
#include <string_view>

namespace sapienta {

struct SaveResult;

// "Sapienta, Proverbs 15:20" for a label that shows that passage: the
// citation is the label's first line. "Sapienta" alone for an empty label.
std::u16string windowAccessibleName(std::u16string_view labelText);

// What a screen reader reads for the label: its text, or what a sighted
// user sees of an empty label (Previous before a second draw).
std::u16string spokenPassage(std::u16string_view labelText);

// "Saved to /full/path/Sapienta.txt" for a save that went through.
std::u16string savedAnnouncement(const SaveResult &result);

// After the passage went to the clipboard, which nothing on screen shows.
inline constexpr std::u16string_view kCopiedAnnouncement = u"Copied";

} // namespace sapienta
