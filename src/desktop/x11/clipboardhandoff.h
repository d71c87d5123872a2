#pragma once
// The clipboard at the end of a run. The program ends without the toolkit's
// teardown, which is where Qt gives what it put on the X11 clipboard to the
// desktop's clipboard manager; this does that step alone, so that a copied
// passage outlives the program as with any Qt program. On Wayland the
// manager takes the text while the program runs: nothing to do there.

#include <string>

namespace sapienta {

// When this program owns the X11 clipboard and a clipboard manager runs,
// asks the manager to save it (the freedesktop clipboard manager protocol,
// SAVE_TARGETS) and answers its requests until it is done, for at most
// `timeoutMs`. `display` is the one the program was given (-display), empty
// for $DISPLAY. Does nothing otherwise.
void handClipboardToManager(const std::string &display, int timeoutMs = 2000);

} // namespace sapienta
