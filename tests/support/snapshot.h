#pragma once
// What the user sees and what the window remembers, taken before and after a
// step: a test names what the step may change, and anything else that changed
// is a fault, reported by name with its old and new value.

#include "app/windowstate.h"
#include "core/palette.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <cstddef>
#include <string>

namespace sapienta::test {

struct Snapshot {
    // The look.
    std::u16string title;
    std::u16string text;
    float fontSize = 0;
    Rgb textColor{};
    Rgb backColor{};
    // What the window remembers.
    WindowState state;
    // What went out; a view that does not count these leaves them 0.
    int beeps = 0;
    int messageBoxes = 0;
    int quits = 0;
    int refreshes = 0;
    std::size_t saved = 0;
};

namespace detail {

inline QString show(const std::u16string &s)
{
    return QLatin1Char('"') + QString::fromStdU16String(s).left(40) + QLatin1Char('"');
}
inline QString show(Rgb c)
{
    return QString::asprintf("#%02x%02x%02x", c.r, c.g, c.b);
}
inline QString show(DisplayMode m)
{
    return QString::number(static_cast<int>(m));
}
template<class T>
QString show(const T &n)
{
    return QString::number(n);
}

} // namespace detail

// Every field that differs, as "name: before -> after", in a fixed order.
// `allowed` holds the names of fields the step may change.
inline QStringList unexpectedChanges(const Snapshot &before, const Snapshot &after,
                                     const QStringList &allowed = {})
{
    QStringList out;
    auto check = [&](const char *name, const auto &b, const auto &a) {
        if (!(b == a) && !allowed.contains(QLatin1String(name)))
            out << QStringLiteral("%1: %2 -> %3").arg(QLatin1String(name), detail::show(b), detail::show(a));
    };
    check("title", before.title, after.title);
    check("text", before.text, after.text);
    check("fontSize", before.fontSize, after.fontSize);
    check("textColor", before.textColor, after.textColor);
    check("backColor", before.backColor, after.backColor);
    check("displayMode", before.state.displayMode, after.state.displayMode);
    check("colorIndex", before.state.colorIndex, after.state.colorIndex);
    check("passageIndex", before.state.passageIndex, after.state.passageIndex);
    check("drawRound", before.state.drawRound, after.state.drawRound);
    check("spinRound", before.state.spinRound, after.state.spinRound);
    check("currentText", before.state.currentText, after.state.currentText);
    check("previousText", before.state.previousText, after.state.previousText);
    check("beeps", before.beeps, after.beeps);
    check("messageBoxes", before.messageBoxes, after.messageBoxes);
    check("quits", before.quits, after.quits);
    check("refreshes", before.refreshes, after.refreshes);
    check("saved", before.saved, after.saved);
    return out;
}

} // namespace sapienta::test

// Fails the test when anything but the named fields changed between two
// snapshots, e.g. SAPIENTA_ONLY_CHANGED(before, after, "text", "fontSize").
#define SAPIENTA_ONLY_CHANGED(before, after, ...)                                                   \
    do {                                                                                           \
        const QStringList sapientaUnexpected_ =                                                    \
            ::sapienta::test::unexpectedChanges((before), (after), QStringList{__VA_ARGS__});      \
        QVERIFY2(sapientaUnexpected_.isEmpty(),                                                    \
                 qPrintable(QStringLiteral("changed: ") + sapientaUnexpected_.join(QStringLiteral("; ")))); \
    } while (false)
