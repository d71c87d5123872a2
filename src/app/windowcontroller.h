#pragma once
// The window's logic: start-up, the key and menu commands, the display modes
// and SPIN, written against WindowView so it runs without a display.

#include "app/windowstate.h"
#include "app/windowview.h"

#include <cstdint>
#include <string_view>

namespace sapienta {

class RandomSource;
class PassageWriter;

// What the menus run: the menu bar's items and the passage's Copy Passage.
enum class Command { About, Previous, Save, Color, BlackOnWhite, WhiteOnBlack, Spin, CopyPassage };

inline constexpr std::int16_t kSpinRounds = 153;
// The title until the first draw replaces it.
inline constexpr std::u16string_view kStartupTitle =
    u"                                       God's Wis\u00D0om through Solomon";

class WindowController {
public:
    WindowController(WindowView &view, RandomSource &random, PassageWriter &savedPassages);

    const WindowState &state() const { return m_state; }
    // True once the program has been asked to end; later events do nothing.
    bool ended() const { return m_ended; }
    // Whether Copy Passage has something to copy: not for a blank label.
    bool canCopyPassage() const;

    // What the window forwards
    void start();
    // The start-up's sizing alone: the window's width, its height over the
    // golden ratio, the label over the client area. Again when the window's
    // scale changed after start-up (a frame known only once shown).
    void sizeWindow();
    // A Windows virtual-key code (app/keycodes.h); modifiers play no part.
    // A press and each repeat of a held key act alike.
    void keyPressed(std::int16_t keyCode);
    void passageClicked();
    void run(Command command);
    void windowClosed();

    // The operations behind them
    void drawPassage();
    void showPrevious();
    void applyDisplayColors();
    void recolorRandom();
    // Color mode's next text color, into colorIndex.
    void drawColorIndex();
    void spin();
    void save();
    void showAbout();
    void copyPassage();
    void quit();

private:
    void recordShownText();
    void setDisplayMode(DisplayMode mode);

    WindowView &m_view;
    RandomSource &m_random;
    PassageWriter &m_savedPassages;
    WindowState m_state;
    bool m_ended = false;
    bool m_folderSaid = false; // where the saved passages go, said at the first save
};

} // namespace sapienta
