#pragma once
// Everything the window logic asks of the window. The Qt side implements it
// with widgets; tests implement it with a recording fake. Lengths are twips
// (1440 to the inch), font sizes points.

#include "core/palette.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sapienta {

enum class MessageIcon { None, Warning };

// A box's title and text as a screen reader is to say them: the same words
// without what it would spell out (see app/spoken.h).
struct SpokenBox {
    std::u16string_view title;
    std::u16string_view body;
};

class WindowView {
public:
    virtual ~WindowView() = default;

    virtual void setTitle(std::u16string_view title) = 0;

    // Outer size of the window.
    virtual void setWindowWidth(float twips) = 0;
    virtual float windowWidth() const = 0;
    virtual void setWindowHeight(float twips) = 0;

    // The area inside the border and below the menu bar.
    virtual float clientWidth() const = 0;
    virtual float clientHeight() const = 0;

    virtual void setLabelWidth(std::int16_t twips) = 0;
    virtual void setLabelHeight(std::int16_t twips) = 0;
    virtual void setLabelFontSize(float points) = 0;
    // CR LF breaks a line; long lines wrap at word boundaries; lines are centred.
    virtual void setLabelText(std::u16string_view text) = 0;
    // Exactly the text last set.
    virtual std::u16string labelText() const = 0;
    virtual void setLabelTextColor(Rgb color) = 0;
    virtual void setLabelBackColor(Rgb color) = 0;
    // Repaints the label now, before returning.
    virtual void refreshLabel() = 0;

    virtual void beep() = 0;
    // Modal, an OK button alone; returns when closed. A screen reader gets
    // `spoken` instead of the title and the body shown.
    virtual void messageBox(std::u16string_view body, std::u16string_view title, MessageIcon icon,
                            const SpokenBox &spoken) = 0;
    // The same with `details`, which the box shows on request as text to
    // select and read; a view that has no such box shows the body alone.
    virtual void detailedMessageBox(std::u16string_view body, std::u16string_view title, MessageIcon icon,
                                    std::u16string_view details)
    {
        (void)details;
        messageBox(body, title, icon, SpokenBox{title, body});
    }
    // Puts plain text on the desktop's clipboard, and in the primary
    // selection too where the window system has one (X11).
    virtual void copyToClipboard(std::u16string_view text) = 0;
    // Says something to a screen reader user that the window does not show,
    // such as where a save went. Nothing changes on screen.
    virtual void announce(std::u16string_view text) = 0;
    // Closes the window and ends the program with status 0.
    virtual void quit() = 0;
};

} // namespace sapienta
