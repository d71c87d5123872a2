#pragma once
// The window's logic: start-up, the key and menu commands, the display modes
// and SPIN, written against WindowServices so it runs without a display.

#include "formstate.h"
#include "windowservices.h"

#include <cstdint>

namespace sapienta {

class RandomSource;
class QuoteWriter;

enum class MenuItem { mnuAbout, mnuPrev, mnuPrint, mnuColor, mnuBW, mnuWB, mnuSpin };

inline constexpr std::int16_t kSpinRounds = 153;
inline constexpr float kWindowWidthTwips = 16000.0f;
inline constexpr std::u16string_view kDesignCaption =
    u"                                       God's Wis\u00D0om through Solomon";

class Form1 {
public:
    Form1(WindowServices &window, RandomSource &random, QuoteWriter &savedQuotes);

    const FormState &state() const { return m_state; }
    // True once the program has been asked to end; later events do nothing.
    bool ended() const { return m_ended; }

    // Events of the window
    void Load();
    void KeyDown(std::int16_t &keyCode, std::int16_t shift);
    void Unload(std::int16_t &cancel);
    void Deactivate();
    void Terminate();
    void Label1Click();
    void Click(MenuItem item);

    // Operations the events run
    void DrawQuote();
    void RecordCaption();
    void ShowPrevious();
    void ApplyDisplayColors();
    void DrawColorIndex();
    void RecolorRandom();
    void SpinQuotes();
    void SaveQuote();
    void ShowAbout();
    void QuitProgram();

private:
    void setColorMode();
    void setBlackWhiteMode();
    void setWhiteBlackMode();
    void endProgram();

    WindowServices &m_window;
    RandomSource &m_random;
    QuoteWriter &m_savedQuotes;
    FormState m_state;
    bool m_ended = false;
};

} // namespace sapienta
