#pragma once
// Setting the clipboard on Wayland only once the window has the keyboard back.
//
// A Wayland compositor takes a new selection only from the client that holds
// the keyboard focus (KWin checks it as it handles the request). An item
// chosen from a menu by Return is chosen while the menu's popup has the
// keyboard; the toolkit closes the popup and then asks for the selection in
// the same burst, and the compositor handles the popup's end first: for a
// moment nothing of the program has the keyboard, and KWin drops the
// selection without a word. The program said "Copied" and a paste got
// nothing. A click chosen item is not hit: the keyboard never left the window.
//
// So on Wayland the selection waits until the compositor has handed the
// keyboard back to the window (a few milliseconds after the popup closed).

#include <functional>

class QWindow;

namespace sapienta {

// Runs `setSelection` now where the window may set the selection: on X11, or
// when `window` has the keyboard focus. Otherwise once it gets it back, or
// after a second if it does not (the user went to another window: the
// compositor then decides). A later call replaces one still waiting.
void whenSelectionMayBeSet(QWindow *window, std::function<void()> setSelection);

} // namespace sapienta
