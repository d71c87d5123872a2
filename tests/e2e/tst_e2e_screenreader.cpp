// What a blind user hears: the program under the real screen reader of
// Debian's desktops (Orca), in a session of its own (with-speech-session.sh:
// a window manager, the accessibility bus, speech-dispatcher on a null sink).
// The program is an X client, or under with-weston.sh a native Wayland
// client of weston nested in the test's X server; on both the accessibility
// bridge holds each key for the screen reader. The screen reader logs each
// utterance as a "SPEECH OUTPUT:" line in its debug log; the test waits on
// those lines.
#include "reliability.h"
#include "speechlog.h"
#include "weston.h"

#include "passages/catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace sapienta::e2e;

namespace {

QString passageText(int index)
{
    return heard(QString::fromStdU16String(sapienta::shownText(sapienta::lookupPassage(static_cast<std::int16_t>(index)))));
}

// The About box as a user reads it: its title, then its lines. The
// documentation it names is the README of the tree the program was built in.
const QString kAboutTitle = QStringLiteral("Sapienta!       The gift of Wisdom that keeps on giving .......");
const QStringList kAboutLines{
    QStringLiteral("Sapienta:   by God, through King Solomon."),
    QStringLiteral("Written in C++ with Qt 6 for Linux."),
    QStringLiteral("By the Sapienta developers."),
    QStringLiteral("Click the passage or press a key for another."),
    QStringLiteral("Documentation: ") + QFileInfo(QStringLiteral(SAPIENTA_TREE_README)).canonicalFilePath(),
    QStringLiteral("Contact: the Sapienta developers, through the project's issue tracker."),
};

bool onX11(const ProgramWindow &app)
{
    return app.windowSystem() == QLatin1String("X11");
}

} // namespace

class TestE2eScreenReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachNewPassageIsSpoken();
    void everyKeyActsEveryTime();
    void theMenuOpensByTappingAlt();
    void boxesAreReadInFull_data();
    void boxesAreReadInFull();
    void aSaveSaysWhereItWent();
    void theFocusBackBringsThePassage();
    void thePassageMenuIsReadAndACopySaid();
    // Last: it restarts the screen reader, which on a busy machine may be
    // slow to take in the next program started after it.
    void aScreenReaderStartedLaterReadsThePassage();

private:
    bool startApp(ProgramWindow &app);
    ScreenReader m_reader;
    SpeechLog &m_log = m_reader.log();
};

void TestE2eScreenReader::initTestCase()
{
    QVERIFY(m_reader.start());
}

void TestE2eScreenReader::cleanupTestCase()
{
    m_reader.stop();
}

bool TestE2eScreenReader::startApp(ProgramWindow &app)
{
    // No QT_LINUX_ACCESSIBILITY_ALWAYS_ON: Qt turns its bridge on because a
    // screen reader runs, as on a user's desktop.
    const qsizetype from = m_log.mark();
    if (!app.start())
        return false;
    // Up once the screen reader has read the window's name and its passage.
    return m_log.waitFor(QStringLiteral("Sapienta, Proverbs 9:10 frame"), from) >= 0
        && m_log.waitFor(passageText(0), from) >= 0;
}

// Draws by key and, on X11, by a click (weston does not tell an X client
// where the window is): each new passage is read out whole; Previous and
// SPIN read what they show.
void TestE2eScreenReader::eachNewPassageIsSpoken()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));

    struct Draw {
        const char *how;
        std::function<void()> draw;
    };
    QList<Draw> draws{
        {"the N key", [&] { app->key(QStringLiteral("n")); }},
        {"Tab", [&] { app->key(QStringLiteral("Tab")); }},
    };
    if (onX11(*app)) {
        auto &x = static_cast<XApp &>(*app);
        draws.append({"a click", [&x] { x.click(x.geometry().width() / 2, x.geometry().height() - 40); }});
    }
    QList<int> shown;
    for (const auto &d : draws) {
        const QString before = app->title();
        const qsizetype from = m_log.mark();
        d.draw();
        const QString title = app->waitForTitleChange(before);
        const int index = drawnIndex(title);
        QVERIFY2(index != 0, qPrintable(title));
        shown << index;
        QVERIFY2(m_log.waitFor(passageText(index), from) >= 0,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(d.how), m_log.since(from))));
    }

    // Previous reads the passage before the last draw, and again when asked again.
    for (int time = 1; time <= 2; ++time) {
        const qsizetype from = m_log.mark();
        app->key(QStringLiteral("BackSpace"));
        QVERIFY2(m_log.waitFor(passageText(shown.at(shown.size() - 2)), from) >= 0,
                 qPrintable(QStringLiteral("Previous, time %1: %2").arg(time).arg(m_log.since(from))));
    }

    // SPIN: the passage it ends on, not the 153 it passes. The first passage
    // heard after the key is the last one: the title shows its number.
    const qsizetype from = m_log.mark();
    app->key(QStringLiteral("z"));
    const qsizetype at = m_log.waitFor(QStringLiteral("Proverbs "), from);
    QVERIFY2(at >= 0, qPrintable(m_log.since(from)));
    const int last = drawnIndex(app->title());
    QVERIFY2(last != 0, qPrintable(app->title()));
    QCOMPARE(m_log.utterances().at(at), passageText(last));
    // And nothing of the series after it: the next draw is the next thing read.
    const QString spun = app->title();
    const qsizetype next = m_log.mark();
    app->key(QStringLiteral("n"));
    const int after = drawnIndex(app->waitForTitleChange(spun));
    QVERIFY(after != 0);
    const qsizetype nextAt = m_log.waitFor(passageText(after), next);
    QVERIFY2(nextAt >= 0, qPrintable(m_log.since(next)));
    for (qsizetype i = at + 1; i < nextAt; ++i)
        QVERIFY2(!m_log.utterances().at(i).startsWith(QStringLiteral("Proverbs ")), qPrintable(m_log.since(at)));

    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
}

// Keys pressed again and again act every time while the screen reader
// listens to them: S saves, Z spins, Backspace goes back.
void TestE2eScreenReader::everyKeyActsEveryTime()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));
    const QByteArray entry = savedEntry(sapienta::kOpeningPassage);
    for (int time = 1; time <= 5; ++time) {
        const qsizetype from = m_log.mark();
        app->key(QStringLiteral("s"));
        QVERIFY2(m_log.waitFor(QStringLiteral("Saved to "), from) >= 0,
                 qPrintable(QStringLiteral("S, time %1: %2").arg(time).arg(m_log.since(from))));
        QVERIFY2(app->waitForSavedSize(entry.size() * time), qPrintable(QStringLiteral("S, time %1").arg(time)));
    }
    QCOMPARE(app->savedBytes(), entry.repeated(5));

    // Each Z a whole series: the title moves on, and the passage it ends on
    // (the title still once the series is over) is heard.
    for (int time = 1; time <= 2; ++time) {
        const QString before = app->title();
        const qsizetype from = m_log.mark();
        app->key(QStringLiteral("z"));
        QString title = app->waitForTitleChange(before, 20000);
        QVERIFY2(title != before, qPrintable(QStringLiteral("Z, time %1: no series").arg(time)));
        for (QString now = app->waitForTitleChange(title, 1000); now != title; now = app->waitForTitleChange(title, 1000))
            title = now;
        const int last = drawnIndex(title);
        QVERIFY2(last != 0, qPrintable(title));
        QVERIFY2(m_log.waitFor(passageText(last), from) >= 0,
                 qPrintable(QStringLiteral("Z, time %1: %2").arg(time).arg(m_log.since(from))));
    }
    // Backspace twice: the passage before the series' last draw, both times.
    const QString afterSpins = app->title();
    for (int time = 1; time <= 2; ++time) {
        const qsizetype from = m_log.mark();
        app->key(QStringLiteral("BackSpace"));
        QVERIFY2(m_log.waitFor(QStringLiteral("Proverbs "), from) >= 0,
                 qPrintable(QStringLiteral("Backspace, time %1: %2").arg(time).arg(m_log.since(from))));
    }
    QCOMPARE(app->title(), afterSpins); // Previous leaves the title
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
}

// Alt tapped alone puts the menu bar in keyboard mode; the arrows move from
// item to item, each read out, and Return chooses: Display, BlackWhite.
void TestE2eScreenReader::theMenuOpensByTappingAlt()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));
    const QString title = app->title();
    QString failure;
    std::function<void(const QString &)> press = [&](const QString &key) { app->key(key); };
    // On Wayland each key held as a hand holds it, about 80 ms. The
    // compositor grants a menu's popup only until the key that opens it is
    // let go; released before the screen reader hands the key back, the
    // popup is refused.
    if (!onX11(*app))
        press = [](const QString &key) { holdKey(key); };
    QVERIFY2(walkTheMenuToBlackWhite(m_log, press, &failure), qPrintable(failure));
    // Return chooses the item: black on white, no new passage, and the
    // label comes back.
    const qsizetype chosen = m_log.mark();
    app->key(QStringLiteral("Return"));
    auto white = [](const QImage &s) { return !s.isNull() && s.pixel(2, s.height() - 3) == qRgb(255, 255, 255); };
    const QImage shot = app->waitForLabel(white);
    QVERIFY2(white(shot), shot.isNull() ? "no label on the screen" : qPrintable(QString::number(shot.pixel(2, shot.height() - 3), 16)));
    QVERIFY2(m_log.waitFor(passageText(0), chosen) >= 0, qPrintable(m_log.since(chosen)));
    QCOMPARE(app->title(), title);
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
}

void TestE2eScreenReader::boxesAreReadInFull_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("times");
    QTest::newRow("About by Alt+A") << QStringLiteral("alt+a") << kAboutTitle << kAboutLines << 5;
    QTest::newRow("About by a click") << QStringLiteral("click") << kAboutTitle << kAboutLines << 5;
    QTest::newRow("a failed save") << QStringLiteral("s") << QStringLiteral("Sapienta")
                                   << QStringList{QStringLiteral("The passage was not saved."),
                                                  QStringLiteral("Reason: Is a directory")}
                                   << 3;
}

// Read in full every time it opens: title first, every line of text, then
// the button that has the focus, in that order; closed, the window has the
// focus back, and with it the passage.
void TestE2eScreenReader::boxesAreReadInFull()
{
    QFETCH(QString, how);
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    QFETCH(int, times);
    const std::unique_ptr<ProgramWindow> app = programWindow();
    if (how == QLatin1String("click") && !onX11(*app))
        QSKIP("a click needs the window's place on the screen, which weston does not tell an X client");
    const bool failedSave = how == QLatin1String("s");
    if (failedSave)
        QVERIFY(QDir(app->workDir()).mkdir(QStringLiteral("Sapienta.txt"))); // a folder in the way
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));
    for (int time = 1; time <= times; ++time) {
        const qsizetype from = m_log.mark();
        if (how == QLatin1String("click"))
            static_cast<XApp &>(*app).click(20, 8); // About, the menu bar's first item, at its left end
        else
            app->key(how);
        // The box's own window on X11, named by its title; inside the window
        // on Wayland, "alert" and the title alone, then its text.
        qsizetype at = m_log.waitFor(lines.first(), from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("time %1: %2").arg(time).arg(m_log.since(from))));
        const QRegularExpression named(onX11(*app)
                                           ? QRegularExpression::escape(heard(title))
                                           : QStringLiteral("^alert %1\\.?$").arg(QRegularExpression::escape(heard(title))));
        bool titled = false;
        // The message's title is the program's name, which the window's
        // name holds too: on X11 it is what was said right before its text.
        for (qsizetype i = onX11(*app) && failedSave ? at - 1 : from; i <= at && !titled; ++i)
            titled = i >= from && named.match(m_log.utterances().at(i)).hasMatch();
        QVERIFY2(titled, qPrintable(QStringLiteral("time %1, no title first: %2").arg(time).arg(m_log.since(from))));
        for (const QString &line : lines) {
            at = m_log.waitFor(line, at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("time %1, %2: %3").arg(time).arg(line, m_log.since(from))));
        }
        QVERIFY2(m_log.waitFor(QStringLiteral("OK push button"), at) >= 0, qPrintable(m_log.since(from)));
        if (failedSave)
            QVERIFY2(!m_log.since(from).contains(QStringLiteral("Saved to")), qPrintable(m_log.since(from)));
        const qsizetype closed = m_log.mark();
        app->key(QStringLiteral("Return"));
        QVERIFY2(m_log.waitFor(passageText(0), closed) >= 0, qPrintable(m_log.since(closed)));
    }
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
}

void TestE2eScreenReader::aSaveSaysWhereItWent()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));
    const QString title = app->title();
    const qsizetype from = m_log.mark();
    app->key(QStringLiteral("s"));
    const QString path = QDir(QFileInfo(app->workDir()).canonicalFilePath()).filePath(QStringLiteral("Sapienta.txt"));
    const qsizetype at = m_log.waitFor(QStringLiteral("Saved to ") + path, from);
    QVERIFY2(at >= 0, qPrintable(m_log.since(from)));
    // Said, not shown: the window and the passage are as they were.
    QCOMPARE(app->savedBytes(), savedEntry(sapienta::kOpeningPassage));
    QCOMPARE(app->title(), title);
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
}

// Back in the window (Alt+Tab from another program, here another window of
// the program's), the screen reader reads what it shows: a passage, or an
// empty window for Previous before a second draw.
void TestE2eScreenReader::theFocusBackBringsThePassage()
{
    if (underWeston())
        QSKIP("the test gives the keyboard to one of two windows through the X server, not weston");
    XApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    const int drawn = drawnIndex(app.drawWith(QStringLiteral("n")));
    QVERIFY(drawn != 0);
    QVERIFY2(m_log.waitFor(passageText(drawn), 0) >= 0, qPrintable(m_log.since(0)));

    XApp other;
    QVERIFY2(startApp(other), qPrintable(m_log.since(0)));
    qsizetype from = m_log.mark();
    app.focus();
    QVERIFY2(m_log.waitFor(passageText(drawn), from) >= 0, qPrintable(m_log.since(from)));

    // For a failure: which window had the keyboard, and what the screen
    // reader did with the keys and events it got.
    const auto waitFor = [&](const QString &text, qsizetype since) {
        if (m_log.waitFor(text, since) >= 0)
            return true;
        qWarning("heard: %s\nkeyboard on window %s (this %llu, the other %llu)\nthe screen reader's trail:\n%s",
                 qPrintable(m_log.since(since)), qPrintable(xdotool({QStringLiteral("getwindowfocus")})), app.window(),
                 other.window(), qPrintable(m_log.trail()));
        return false;
    };

    // Previous after the first draw shows nothing; it is said so.
    from = m_log.mark();
    app.key(QStringLiteral("BackSpace"));
    QVERIFY2(waitFor(QStringLiteral("Empty window"), from), "Previous: no \"Empty window\"");
    other.focus();
    QVERIFY2(waitFor(passageText(0), from), "the other window: not its passage");
    from = m_log.mark();
    app.focus();
    QVERIFY2(waitFor(QStringLiteral("Empty window"), from), "back in the window: no \"Empty window\"");

    other.focus();
    other.key(QStringLiteral("Escape"));
    QCOMPARE(other.waitForExit(10000), 0);
    app.focus();
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
}

// A screen reader started while the window is open reads the window and
// then the passage it shows, as at the window's own start.
void TestE2eScreenReader::aScreenReaderStartedLaterReadsThePassage()
{
    m_reader.stop();
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY(app->start());
    const int drawn = drawnIndex(app->drawWith(QStringLiteral("n")));
    QVERIFY(drawn != 0);
    QVERIFY(m_reader.start());
    QVERIFY2(m_log.waitFor(passageText(drawn), 0) >= 0, qPrintable(m_log.since(0)));
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
}

// The Menu key opens the passage's menu with its item chosen, read out as
// the menu bar's are; Return copies, which is said, as nothing shows it.
void TestE2eScreenReader::thePassageMenuIsReadAndACopySaid()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));
    const QString title = app->title();
    for (int time = 1; time <= 2; ++time) {
        const qsizetype from = m_log.mark();
        app->keyOpeningMenu(QStringLiteral("Menu"));
        const qsizetype at = m_log.waitFor(QStringLiteral("Copy Passage"), from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("Menu, time %1: %2").arg(time).arg(m_log.since(from))));
        app->key(QStringLiteral("Return"));
        QVERIFY2(m_log.waitFor(QStringLiteral("Copied"), at + 1) >= 0,
                 qPrintable(QStringLiteral("Return, time %1: %2").arg(time).arg(m_log.since(from))));
    }
    QCOMPARE(app->title(), title); // no draw
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
}

int main(int argc, char *argv[])
{
    // Under weston the test reads pixels from the X server: an X client itself.
    useXcbForTheTest();
    QGuiApplication app(argc, argv);
    TestE2eScreenReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_screenreader.moc"
