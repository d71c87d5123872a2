#include "app/titlebarchoice.h"

namespace sapienta {

bool drawsOwnTitleBar(const TitleBarFacts &facts)
{
    if (!facts.wayland || facts.decorationsTurnedOff)
        return false;
    // A compositor that did not answer is taken for one that draws nothing:
    // a window without a title bar could be neither moved nor closed by
    // mouse, a second bar under the compositor's only looks doubled.
    return !facts.compositorDecorates.value_or(false);
}

} // namespace sapienta
