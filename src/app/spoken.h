#pragma once
// What a screen reader says about the window beyond what it shows, and the
// words it gets instead of what it would spell out: the window's accessible
// name, the words after a save or a copy, the About box without its run of
// full stops and its whole path.

#include <string>
#include <string_view>

namespace sapienta {

struct SaveResult;

// The window's accessible name. The passage is read from the object that has
// the screen reader's focus, citation first, so the name leaves it out: the
// screen reader says the name as the window comes up and then the passage,
// and would say the citation twice.
inline constexpr std::u16string_view kWindowAccessibleName = u"Sapienta";

// What a screen reader reads for the label: its text, or what a sighted
// user sees of an empty label (Previous before a second draw).
std::u16string spokenPassage(std::u16string_view labelText);

// "Saved to Sapienta.txt in the folder ann" for a save that went through:
// the file's name every time, its folder by name only with `sayFolder` (the
// first save of a run), never the whole path, which a screen reader spells
// out one slash at a time.
std::u16string savedAnnouncement(const SaveResult &result, bool sayFolder);

// A file or folder named by its whole path, as said: "README.md in the folder
// speech", "the root folder". Anything that is not an absolute path stays.
std::u16string spokenPath(std::u16string_view path);

// A box's text as said: blanks run together (as they are heard), a run of
// full stops left out (a screen reader counts them: "7 dot"), and each whole
// path as spokenPath says it. Lines stay lines.
std::u16string spokenBoxText(std::u16string_view text);

// After the passage went to the clipboard, which nothing on screen shows.
inline constexpr std::u16string_view kCopiedAnnouncement = u"Copied";

} // namespace sapienta
