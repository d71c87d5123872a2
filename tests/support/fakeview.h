/*
 * Overrides that change something append their name to one shared call list, then store their
 * arguments or raise a counter; the const getters answer from the stored values and leave the list
 * alone. Window sizes arrive in twips, are kept as whole pixels and are read back as twips, so the
 * logic meets the same rounding it would on a screen. Nothing blocks or ends: after messageBox or
 * quit the caller simply runs on. The scale and bar height must be set before the logic runs, as
 * later changes alter what the getters return.
 */
#pragma once
// A WindowView that records every call and keeps the values a window
// would, so the logic's effects and their order can be checked without a display.

#include "app/windowview.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <string>

namespace sapienta::test {

class FakeView : public WindowView {
public:
    // 15 twips a pixel (96 DPI) and a 19-pixel menu bar; the window keeps
    // whole pixels, like a real one.
    double twipsPerPixel = 15.0;
    int menuBarPixels = 19;

    QStringList calls; // "setTitle", "setLabelText", ... in call order

    // Not empty at the start, so a title never set can be told from one set to nothing.
    std::u16string titleText = u"design caption";
    int widthPixels = 0;
    int heightPixels = 0;
    std::int16_t labelWidthTwips = 0;
    std::int16_t labelHeightTwips = 0;
    float fontSize = 36.0f;
    std::u16string text;
    Rgb textColor{255, 255, 255};
    Rgb backColor{0, 0, 0};
    int refreshes = 0;
    int beeps = 0;
    int messageBoxes = 0;
    std::u16string lastMessageBody;
    std::u16string lastMessageTitle;
    std::u16string lastSpokenBody;
    std::u16string lastSpokenTitle;
    MessageIcon lastMessageIcon = MessageIcon::None;
    int quits = 0;
    QStringList announcements; // what a screen reader was told, in order
    QStringList copied; // what went to the clipboard, each copy in order

    void setTitle(std::u16string_view t) override { calls << "setTitle"; titleText = t; }
    void setWindowWidth(float twips) override
    {
        calls << "setWindowWidth";
        // Rounds to the nearest pixel: 1000 twips / 15 = 66.67 gives 67, which windowWidth()
        // reports as 1005 twips, not 1000.
        widthPixels = static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPixel));
    }
    float windowWidth() const override { return static_cast<float>(widthPixels * twipsPerPixel); }
    void setWindowHeight(float twips) override
    {
        calls << "setWindowHeight";
        heightPixels = static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPixel));
    }
    // No side borders are modelled, so this equals windowWidth().
    float clientWidth() const override { return static_cast<float>(widthPixels * twipsPerPixel); }
    float clientHeight() const override
    {
        // Not clamped: 100 pixels give (100 - 19) * 15 = 1215 twips, but before any height is set
        // the result is -285.
        return static_cast<float>((heightPixels - menuBarPixels) * twipsPerPixel);
    }
    // Label sizes stay in twips exactly as passed, without the pixel rounding of the window's.
    void setLabelWidth(std::int16_t twips) override { calls << "setLabelWidth"; labelWidthTwips = twips; }
    void setLabelHeight(std::int16_t twips) override { calls << "setLabelHeight"; labelHeightTwips = twips; }
    void setLabelFontSize(float points) override
    {
        // The size is part of the entry, e.g. "setLabelFontSize(36)", so a test must match it with
        // its number.
        calls << QStringLiteral("setLabelFontSize(%1)").arg(points);
        fontSize = points;
    }
    void setLabelText(std::u16string_view t) override { calls << "setLabelText"; text = t; }
    std::u16string labelText() const override { return text; }
    void setLabelTextColor(Rgb c) override { calls << "setLabelTextColor"; textColor = c; }
    void setLabelBackColor(Rgb c) override { calls << "setLabelBackColor"; backColor = c; }
    void refreshLabel() override { calls << "refreshLabel"; ++refreshes; }
    void beep() override { calls << "beep"; ++beeps; }
    void messageBox(std::u16string_view body, std::u16string_view t, MessageIcon icon,
                    const SpokenBox &spoken) override
    {
        calls << "messageBox";
        ++messageBoxes;
        lastMessageBody = body;
        lastMessageTitle = t;
        lastMessageIcon = icon;
        lastSpokenBody = spoken.body;
        lastSpokenTitle = spoken.title;
    }
    void copyToClipboard(std::u16string_view t) override
    {
        calls << "copyToClipboard";
        copied << QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size()));
    }
    void announce(std::u16string_view t) override
    {
        calls << "announce";
        announcements << QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size()));
    }
    void quit() override { calls << "quit"; ++quits; }
};

// Passes the length along, since a view need not end in a null character.
inline QString q(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace sapienta::test
