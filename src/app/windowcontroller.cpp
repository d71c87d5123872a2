#include "form1.h"

#include "about.h"
#include "catalogue.h"
#include "checked.h"
#include "draw.h"
#include "history.h"
#include "keycodes.h"
#include "palette.h"
#include "random.h"
#include "savedquotesfile.h"
#include "text.h"

#include <cmath>

namespace sapienta {

namespace {
constexpr std::int16_t kBlack = 0;
constexpr std::int16_t kWhite = 15;
constexpr float kColorScale = 14.0f;
constexpr float kColorOffset = 1.0f;
constexpr float kPreviousFontSize = 24.0f;
constexpr float kDrawFontSize = 36.0f;
} // namespace

Form1::Form1(WindowServices &window, RandomSource &random, QuoteWriter &savedQuotes)
    : m_window(window), m_random(random), m_savedQuotes(savedQuotes)
{
}

// ---- start-up and ending -------------------------------------------------

void Form1::Load()
{
    m_state.ColorMode = false;
    m_state.BlackWhiteMode = false;
    m_state.WhiteBlackMode = kFlagOn;

    m_window.setWindowWidth(kWindowWidthTwips);
    const double s = std::sqrt(5.0);
    // The toolkit keeps whole pixels, so the width read back can differ from
    // the one set; the height follows the width as it really is.
    const float w = m_window.windowWidth();
    const FloatingPointCheck fp;
    const double ratio = (s + 1.0) / 2.0;
    const double h = fp.test(static_cast<double>(w) / ratio);
    m_window.setWindowHeight(static_cast<float>(h));

    m_window.setLabelWidth(RoundToInt16(m_window.clientWidth()));
    m_window.setLabelHeight(RoundToInt16(m_window.clientHeight()));

    m_random.Randomize();
    m_state.QuoteIndex = 0;
    m_window.setLabelFontSize(OpeningEntry.fontSize);
    m_window.setLabelText(QuoteText(OpeningEntry));
}

void Form1::endProgram()
{
    if (m_ended)
        return;
    m_ended = true;
    m_window.quit();
}

void Form1::Unload(std::int16_t &cancel)
{
    static_cast<void>(cancel); // never cancelled: closing always goes ahead
    endProgram();
}

void Form1::Deactivate()
{
    endProgram();
}

void Form1::Terminate()
{
    endProgram();
}

void Form1::QuitProgram()
{
    endProgram();
}

// ---- input ---------------------------------------------------------------

void Form1::KeyDown(std::int16_t &keyCode, std::int16_t shift)
{
    static_cast<void>(shift); // Shift+N acts as N, Shift+Tab as Tab
    if (m_ended)
        return;
    switch (keyCode) {
    case vk::Back:
        ShowPrevious();
        break;
    case vk::Tab:
    case vk::Return:
    case vk::Space:
    case vk::letter('B'):
    case vk::letter('N'):
    case vk::letter('V'):
        DrawQuote();
        break;
    case vk::Escape:
        QuitProgram();
        break;
    case vk::letter('C'):
        RecolorRandom();
        break;
    case vk::letter('S'):
        SaveQuote();
        break;
    case vk::letter('Z'):
        SpinQuotes();
        break;
    default:
        break;
    }
}

void Form1::Label1Click()
{
    if (!m_ended)
        DrawQuote();
}

void Form1::Click(MenuItem item)
{
    if (m_ended)
        return;
    switch (item) {
    case MenuItem::mnuAbout:
        ShowAbout();
        break;
    case MenuItem::mnuPrev:
        ShowPrevious();
        break;
    case MenuItem::mnuPrint:
        SaveQuote();
        break;
    case MenuItem::mnuColor:
        setColorMode();
        break;
    case MenuItem::mnuBW:
        setBlackWhiteMode();
        break;
    case MenuItem::mnuWB:
        setWhiteBlackMode();
        break;
    case MenuItem::mnuSpin:
        SpinQuotes();
        break;
    }
}

// ---- draw and history ----------------------------------------------------

void Form1::DrawQuote()
{
    DrawIndex(m_random, m_state.QuoteIndex, m_state.DrawRound);
    m_window.setTitle(DrawTitle(m_state.QuoteIndex));
    m_window.setLabelFontSize(kDrawFontSize);
    const QuoteEntry &entry = LookupQuote(m_state.QuoteIndex);
    if (entry.fontSize != kDrawFontSize || &entry == &OpeningEntry)
        m_window.setLabelFontSize(entry.fontSize);
    m_window.setLabelText(QuoteText(entry));
    ApplyDisplayColors();
    RecordCaption();
}

void Form1::RecordCaption()
{
    sapienta::RecordCaption(m_state.CurrentCaption, m_state.PreviousCaption, m_window.labelText());
}

void Form1::ShowPrevious()
{
    m_window.setLabelFontSize(kPreviousFontSize);
    m_window.setLabelText(m_state.PreviousCaption);
}

// ---- display modes -------------------------------------------------------

void Form1::DrawColorIndex()
{
    const float r = m_random.RandomNext(static_cast<float>(m_state.ColorIndex));
    const FloatingPointCheck fp;
    const double value = fp.test(static_cast<double>(r) * static_cast<double>(kColorScale)
                                 + static_cast<double>(kColorOffset));
    m_state.ColorIndex = RoundToInt16(value);
}

void Form1::ApplyDisplayColors()
{
    // Three independent tests: each is made whatever the one before found.
    if (m_state.ColorMode == true) {
        DrawColorIndex();
        m_window.setLabelTextColor(Palette16(m_state.ColorIndex));
        m_window.setLabelBackColor(Palette16(kBlack));
    }
    if (m_state.BlackWhiteMode == true) {
        m_window.setLabelTextColor(Palette16(kBlack));
        m_window.setLabelBackColor(Palette16(kWhite));
    }
    if (m_state.WhiteBlackMode == kFlagOn) {
        m_window.setLabelTextColor(Palette16(kWhite));
        m_window.setLabelBackColor(Palette16(kBlack));
    }
}

void Form1::setColorMode()
{
    m_state.ColorMode = true;
    m_state.BlackWhiteMode = false;
    m_state.WhiteBlackMode = kFlagOff;
    DrawColorIndex();
    m_window.setLabelTextColor(Palette16(m_state.ColorIndex));
    m_window.setLabelBackColor(Palette16(kBlack));
}

void Form1::setBlackWhiteMode()
{
    m_state.BlackWhiteMode = true;
    m_state.ColorMode = false;
    m_state.WhiteBlackMode = kFlagOff;
    m_window.setLabelTextColor(Palette16(kBlack));
    m_window.setLabelBackColor(Palette16(kWhite));
}

void Form1::setWhiteBlackMode()
{
    m_state.WhiteBlackMode = kFlagOn;
    m_state.BlackWhiteMode = false;
    m_state.ColorMode = false;
    m_window.setLabelTextColor(Palette16(kWhite));
    m_window.setLabelBackColor(Palette16(kBlack));
}

void Form1::RecolorRandom()
{
    if (m_state.ColorMode != true)
        return;
    DrawColorIndex();
    m_window.setLabelTextColor(Palette16(m_state.ColorIndex));
    DrawColorIndex();
    m_window.setLabelBackColor(Palette16(m_state.ColorIndex));
}

// ---- SPIN, Save, About ---------------------------------------------------

void Form1::SpinQuotes()
{
    m_state.SpinRound = 1;
    while (m_state.SpinRound <= kSpinRounds) {
        // Painted before each draw, so every round shows the one before it.
        m_window.refreshLabel();
        DrawQuote();
        StepCounter(m_state.SpinRound);
    }
    m_window.beep();
}

void Form1::SaveQuote()
{
    const SaveResult result = m_savedQuotes.append(EncodeSavedEntry(m_window.labelText()));
    if (result.ok) {
        m_window.beep();
        return;
    }
    // A failed save is reported and the program goes on: the passage and the
    // history stay as they were, and no beep claims a save that did not happen.
    std::u16string body = u"The passage was not saved.\r\n\r\nFile: ";
    body += Utf8ToUtf16(result.file);
    body += u"\r\nFolder: ";
    body += Utf8ToUtf16(result.folder);
    body += u"\r\nReason: ";
    body += Utf8ToUtf16(result.reason);
    m_window.messageBox(body, u"Sapienta", MessageIcon::Warning);
}

void Form1::ShowAbout()
{
    m_window.messageBox(AboutBody(), kAboutTitle, MessageIcon::None);
}

} // namespace sapienta
