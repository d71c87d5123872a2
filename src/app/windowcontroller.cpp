#include "app/windowcontroller.h"

#include "app/about.h"
#include "app/copiedtext.h"
#include "app/keycodes.h"
#include "app/savemessage.h"
#include "app/spoken.h"
#include "app/windowfit.h"
#include "core/checked.h"
#include "core/palette.h"
#include "core/random.h"
#include "passages/catalogue.h"
#include "passages/draw.h"
#include "passages/history.h"
#include "savefile/entrybytes.h"
#include "savefile/passagewriter.h"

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

WindowController::WindowController(WindowView &view, RandomSource &random, PassageWriter &savedPassages)
    : m_view(view), m_random(random), m_savedPassages(savedPassages)
{
}

// ---- start-up and ending -------------------------------------------------

void WindowController::start()
{
    m_state.displayMode = DisplayMode::WhiteOnBlack;
    sizeWindow();
    m_random.randomize();
    m_state.passageIndex = 0;
    m_view.setLabelFontSize(kOpeningPassage.fontSize);
    m_view.setLabelText(shownText(kOpeningPassage));
}

void WindowController::sizeWindow()
{
    m_view.setWindowWidth(kWindowWidthTwips);
    // The toolkit keeps whole pixels, so the width read back can differ from
    // the one set; the height follows the width as it really is.
    const float w = m_view.windowWidth();
    const FloatingPointCheck fp;
    const double h = fp.test(static_cast<double>(w) / kGoldenRatio);
    m_view.setWindowHeight(static_cast<float>(h));

    m_view.setLabelWidth(roundToInt16(m_view.clientWidth()));
    m_view.setLabelHeight(roundToInt16(m_view.clientHeight()));
}

void WindowController::quit()
{
    if (m_ended)
        return;
    m_ended = true;
    m_view.quit();
}

void WindowController::windowClosed()
{
    // Closing never asks and is never cancelled.
    quit();
}

// ---- input ---------------------------------------------------------------

void WindowController::keyPressed(std::int16_t keyCode)
{
    if (m_ended)
        return;
    switch (keyCode) {
    case vk::Back:
        showPrevious();
        break;
    case vk::Tab:
    case vk::Return:
    case vk::Space:
    case vk::letter('B'):
    case vk::letter('N'):
    case vk::letter('V'):
        drawPassage();
        break;
    case vk::Escape:
        quit();
        break;
    case vk::letter('C'):
        recolorRandom();
        break;
    case vk::letter('S'):
        save();
        break;
    case vk::letter('Z'):
        spin();
        break;
    default:
        break;
    }
}

void WindowController::passageClicked()
{
    if (!m_ended)
        drawPassage();
}

void WindowController::run(Command command)
{
    if (m_ended)
        return;
    switch (command) {
    case Command::About:
        showAbout();
        break;
    case Command::Previous:
        showPrevious();
        break;
    case Command::Save:
        save();
        break;
    case Command::Color:
        setDisplayMode(DisplayMode::Color);
        break;
    case Command::BlackOnWhite:
        setDisplayMode(DisplayMode::BlackOnWhite);
        break;
    case Command::WhiteOnBlack:
        setDisplayMode(DisplayMode::WhiteOnBlack);
        break;
    case Command::Spin:
        spin();
        break;
    case Command::CopyPassage:
        copyPassage();
        break;
    }
}

// ---- draw and history ----------------------------------------------------

void WindowController::drawPassage()
{
    drawIndex(m_random, m_state.passageIndex, m_state.drawRound);
    m_view.setTitle(drawTitle(m_state.passageIndex));
    m_view.setLabelFontSize(kDrawFontSize);
    const Passage &passage = lookupPassage(m_state.passageIndex);
    if (passage.fontSize != kDrawFontSize || &passage == &kOpeningPassage)
        m_view.setLabelFontSize(passage.fontSize);
    m_view.setLabelText(shownText(passage));
    applyDisplayColors();
    recordShownText();
}

void WindowController::recordShownText()
{
    rememberShownText(m_state.currentText, m_state.previousText, m_view.labelText());
}

void WindowController::showPrevious()
{
    m_view.setLabelFontSize(kPreviousFontSize);
    m_view.setLabelText(m_state.previousText);
}

// ---- display modes -------------------------------------------------------

void WindowController::drawColorIndex()
{
    const float r = m_random.randomNext(static_cast<float>(m_state.colorIndex));
    const FloatingPointCheck fp;
    const double value = fp.test(static_cast<double>(r) * static_cast<double>(kColorScale)
                                 + static_cast<double>(kColorOffset));
    m_state.colorIndex = roundToInt16(value);
}

void WindowController::applyDisplayColors()
{
    switch (m_state.displayMode) {
    case DisplayMode::Color:
        drawColorIndex();
        m_view.setLabelTextColor(palette16(m_state.colorIndex));
        m_view.setLabelBackColor(palette16(kBlack));
        break;
    case DisplayMode::BlackOnWhite:
        m_view.setLabelTextColor(palette16(kBlack));
        m_view.setLabelBackColor(palette16(kWhite));
        break;
    case DisplayMode::WhiteOnBlack:
        m_view.setLabelTextColor(palette16(kWhite));
        m_view.setLabelBackColor(palette16(kBlack));
        break;
    }
}

void WindowController::setDisplayMode(DisplayMode mode)
{
    // Choosing a mode shows it at once, as the next draw would.
    m_state.displayMode = mode;
    applyDisplayColors();
}

void WindowController::recolorRandom()
{
    if (m_state.displayMode != DisplayMode::Color)
        return;
    drawColorIndex();
    m_view.setLabelTextColor(palette16(m_state.colorIndex));
    drawColorIndex();
    m_view.setLabelBackColor(palette16(m_state.colorIndex));
}

// ---- SPIN, Save, About ---------------------------------------------------

void WindowController::spin()
{
    m_state.spinRound = 1;
    while (m_state.spinRound <= kSpinRounds) {
        // Painted before each draw, so every round shows the one before it.
        m_view.refreshLabel();
        drawPassage();
        stepCounter(m_state.spinRound);
    }
    m_view.beep();
}

void WindowController::save()
{
    const SaveResult result = m_savedPassages.append(encodeSavedEntry(m_view.labelText()));
    if (result.ok) {
        m_view.beep();
        // The beep says that it worked; a blind user also hears where to.
        // The folder once a run; the file's name every time.
        m_view.announce(savedAnnouncement(result, !m_folderSaid));
        m_folderSaid = true;
        return;
    }
    // A failed save is reported and the program goes on: the passage and the
    // history stay as they were, and no beep claims a save that did not happen.
    // Names in it are shown so that none can pass for the box's own text;
    // one too long to show whole is there in full on request. Said as
    // shown: where it failed, in full, is what the user needs.
    const SaveMessage message = failedSaveMessage(result);
    if (message.details.empty())
        m_view.messageBox(message.body, u"Sapienta", MessageIcon::Warning, SpokenBox{u"Sapienta", message.body});
    else
        m_view.detailedMessageBox(message.body, u"Sapienta", MessageIcon::Warning, message.details);
}

bool WindowController::canCopyPassage() const
{
    return !m_ended && hasTextToCopy(m_view.labelText());
}

void WindowController::copyPassage()
{
    // A blank label copies nothing: the clipboard keeps what it held.
    const std::u16string shown = m_view.labelText();
    if (!hasTextToCopy(shown))
        return;
    m_view.copyToClipboard(clipboardText(shown));
    // Nothing on screen changes; a screen reader user hears that it worked.
    m_view.announce(kCopiedAnnouncement);
}

void WindowController::showAbout()
{
    const std::u16string body = aboutBody();
    const std::u16string spokenTitle = spokenBoxText(kAboutTitle);
    const std::u16string spokenBody = spokenBoxText(body);
    m_view.messageBox(body, kAboutTitle, MessageIcon::None, SpokenBox{spokenTitle, spokenBody});
}

} // namespace sapienta
