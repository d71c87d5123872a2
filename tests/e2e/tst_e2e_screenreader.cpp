// What a blind user hears: the program under the real screen reader of
// Debian's desktops (Orca), in a session of its own (with-speech-session.sh:
// a window manager, the accessibility bus, speech-dispatcher on a null sink).
// The screen reader logs each utterance as a "SPEECH OUTPUT:" line in its
// debug log; the test waits on those lines.
#include "reliability.h"
#include "speechlog.h"

#include "app/about.h"
#include "passages/catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using sapienta::e2e::ScreenReader;
using sapienta::e2e::SpeechLog;
using sapienta::e2e::XApp;
using sapienta::e2e::heard;
using sapienta::e2e::walkTheMenuToBlackWhite;
using sapienta::e2e::drawnIndex;
using sapienta::e2e::findMenuBar;

namespace {

QString passageText(int index)
{
    return heard(QString::fromStdU16String(sapienta::shownText(sapienta::lookupPassage(static_cast<std::int16_t>(index)))));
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
    void aboutBoxIsReadWhenItOpens_data();
    void aboutBoxIsReadWhenItOpens();
    void aFailedSaveIsReadOut();
    void aSaveSaysWhereItWent();
    void aClickedSaveSavesWhatWasShownThenTheKeyActs_data();
    void aClickedSaveSavesWhatWasShownThenTheKeyActs();
    void theFocusBackBringsThePassage();
    void thePassageMenuIsReadAndACopySaid();
    // Last: it restarts the screen reader, which on a busy machine may be
    // slow to take in the next program started after it.
    void aScreenReaderStartedLaterReadsThePassage();

private:
    bool startApp(XApp &app);
    void closeTheBoxAndQuit(XApp &app);
    bool aboutIsReadInFull(qsizetype from, QString *heardThen);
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

bool TestE2eScreenReader::startApp(XApp &app)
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

void TestE2eScreenReader::eachNewPassageIsSpoken()
{
    XApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));

    // Draws by key and by a click: each new passage is read out whole.
    const struct {
        const char *how;
        std::function<void()> draw;
    } draws[] = {
        {"the N key", [&] { app.key(QStringLiteral("n")); }},
        {"Tab", [&] { app.key(QStringLiteral("Tab")); }},
        {"a click", [&] { app.click(app.geometry().width() / 2, app.geometry().height() - 40); }},
    };
    QList<int> shown;
    for (const auto &d : draws) {
        const QString before = app.title();
        const qsizetype from = m_log.mark();
        d.draw();
        const QString title = app.waitForTitleChange(before);
        const int index = drawnIndex(title);
        QVERIFY2(index != 0, qPrintable(title));
        shown << index;
        QVERIFY2(m_log.waitFor(passageText(index), from) >= 0,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(d.how), m_log.since(from))));
    }

    // Previous reads the passage before the last draw, and again when asked again.
    for (int time = 1; time <= 2; ++time) {
        const qsizetype from = m_log.mark();
        app.key(QStringLiteral("BackSpace"));
        QVERIFY2(m_log.waitFor(passageText(shown.at(shown.size() - 2)), from) >= 0,
                 qPrintable(QStringLiteral("Previous, time %1: %2").arg(time).arg(m_log.since(from))));
    }

    // SPIN: the passage it ends on, not the 153 it passes. The first passage
    // heard after the key is the last one: the title shows its number.
    const qsizetype from = m_log.mark();
    app.key(QStringLiteral("z"));
    const qsizetype at = m_log.waitFor(QStringLiteral("Proverbs "), from);
    QVERIFY2(at >= 0, qPrintable(m_log.since(from)));
    const int last = drawnIndex(app.title());
    QVERIFY2(last != 0, qPrintable(app.title()));
    QCOMPARE(m_log.utterances().at(at), passageText(last));
    // And nothing of the series after it: the next draw is the next thing read.
    const QString spun = app.title();
    const qsizetype next = m_log.mark();
    app.key(QStringLiteral("n"));
    const int after = drawnIndex(app.waitForTitleChange(spun));
    QVERIFY(after != 0);
    const qsizetype nextAt = m_log.waitFor(passageText(after), next);
    QVERIFY2(nextAt >= 0, qPrintable(m_log.since(next)));
    for (qsizetype i = at + 1; i < nextAt; ++i)
        QVERIFY2(!m_log.utterances().at(i).startsWith(QStringLiteral("Proverbs ")), qPrintable(m_log.since(at)));

    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
}

// Return closes the box in front; the opening passage is read again, then
// Escape ends the program. The last step of a test: a failure here ends it.
void TestE2eScreenReader::closeTheBoxAndQuit(XApp &app)
{
    const qsizetype closed = m_log.mark();
    app.key(QStringLiteral("Return"));
    QVERIFY2(m_log.waitFor(passageText(0), closed) >= 0, qPrintable(m_log.since(closed)));
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
}

// Title, every line of text, then the button that has the focus, in that
// order, from `from` on.
bool TestE2eScreenReader::aboutIsReadInFull(qsizetype from, QString *heardThen)
{
    const QString title = QString::fromStdU16String(std::u16string(sapienta::kAboutTitle));
    qsizetype at = m_log.waitFor(title, from);
    bool whole = at >= 0;
    const QStringList lines = QString::fromStdU16String(sapienta::aboutBody()).split(QStringLiteral("\r\n"));
    for (const QString &line : lines) {
        if (!whole || heard(line).isEmpty())
            continue;
        at = m_log.waitFor(line, at);
        whole = at >= 0;
    }
    whole = whole && m_log.waitFor(QStringLiteral("OK push button"), at) >= 0;
    *heardThen = m_log.since(from);
    return whole;
}

void TestE2eScreenReader::aboutBoxIsReadWhenItOpens_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("Alt+A") << false;
    QTest::newRow("a click on About") << true;
}

// Read in full every time it opens, by key and by mouse.
void TestE2eScreenReader::aboutBoxIsReadWhenItOpens()
{
    QFETCH(bool, byMouse);
    XApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    for (int time = 1; time <= 5; ++time) {
        const qsizetype from = m_log.mark();
        if (byMouse)
            app.click(20, 8); // About, the menu bar's first item, at its left end
        else
            app.key(QStringLiteral("alt+a")); // the About item's access key
        QString spoken;
        QVERIFY2(aboutIsReadInFull(from, &spoken), qPrintable(QStringLiteral("time %1: %2").arg(time).arg(spoken)));
        // Closed, the window has the focus back, and with it the passage.
        const qsizetype closed = m_log.mark();
        app.key(QStringLiteral("Return"));
        QVERIFY2(m_log.waitFor(passageText(0), closed) >= 0, qPrintable(m_log.since(closed)));
    }
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
}

// Keys pressed again and again act every time while the screen reader
// listens to them: S saves, Z spins, Backspace goes back.
void TestE2eScreenReader::everyKeyActsEveryTime()
{
    XApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    const QByteArray entry = sapienta::e2e::savedEntry(sapienta::kOpeningPassage);
    for (int time = 1; time <= 5; ++time) {
        const qsizetype from = m_log.mark();
        app.key(QStringLiteral("s"));
        QVERIFY2(m_log.waitFor(QStringLiteral("Saved to "), from) >= 0,
                 qPrintable(QStringLiteral("S, time %1: %2").arg(time).arg(m_log.since(from))));
        QVERIFY2(app.waitForSavedSize(entry.size() * time), qPrintable(QStringLiteral("S, time %1").arg(time)));
    }
    QCOMPARE(app.savedBytes(), entry.repeated(5));

    // Each Z a whole series: the title moves on, and the passage it ends on
    // (the title still once the series is over) is heard.
    for (int time = 1; time <= 2; ++time) {
        const QString before = app.title();
        const qsizetype from = m_log.mark();
        app.key(QStringLiteral("z"));
        QString title = app.waitForTitleChange(before, 20000);
        QVERIFY2(title != before, qPrintable(QStringLiteral("Z, time %1: no series").arg(time)));
        for (QString now = app.waitForTitleChange(title, 1000); now != title; now = app.waitForTitleChange(title, 1000))
            title = now;
        const int last = drawnIndex(title);
        QVERIFY2(last != 0, qPrintable(title));
        QVERIFY2(m_log.waitFor(passageText(last), from) >= 0,
                 qPrintable(QStringLiteral("Z, time %1: %2").arg(time).arg(m_log.since(from))));
    }
    // Backspace twice: the passage before the series' last draw, both times.
    const QString afterSpins = app.title();
    for (int time = 1; time <= 2; ++time) {
        const qsizetype from = m_log.mark();
        app.key(QStringLiteral("BackSpace"));
        QVERIFY2(m_log.waitFor(QStringLiteral("Proverbs "), from) >= 0,
                 qPrintable(QStringLiteral("Backspace, time %1: %2").arg(time).arg(m_log.since(from))));
    }
    QCOMPARE(app.title(), afterSpins); // Previous leaves the title
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
}

// Alt tapped alone puts the menu bar in keyboard mode; the arrows move from
// item to item, each read out, and Return chooses: Display, BlackWhite.
void TestE2eScreenReader::theMenuOpensByTappingAlt()
{
    XApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    const QString title = app.title();
    QString failure;
    QVERIFY2(walkTheMenuToBlackWhite(m_log, [&](const QString &key) { app.key(key); }, &failure),
             qPrintable(failure));
    app.key(QStringLiteral("Return"));
    // Black on white, and no new passage: Return went to the menu.
    auto white = [](const QImage &s) { return s.pixel(2, s.height() - 3) == qRgb(255, 255, 255); };
    const QImage shot = app.waitForImage(white);
    QVERIFY2(white(shot), qPrintable(QString::number(shot.pixel(2, shot.height() - 3), 16)));
    QCOMPARE(app.title(), title);
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
}

void TestE2eScreenReader::aFailedSaveIsReadOut()
{
    XApp app;
    QVERIFY(QDir(app.workDir()).mkdir(QStringLiteral("Sapienta.txt"))); // a folder in the way
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    const qsizetype from = m_log.mark();
    app.key(QStringLiteral("s"));
    const qsizetype at = m_log.waitFor(QStringLiteral("The passage was not saved."), from);
    QVERIFY2(at >= 0, qPrintable(m_log.since(from)));
    QVERIFY2(m_log.waitFor(QStringLiteral("Reason: Is a directory"), at) >= 0, qPrintable(m_log.since(from)));
    QVERIFY2(m_log.waitFor(QStringLiteral("OK push button"), at) >= 0, qPrintable(m_log.since(from)));
    QVERIFY2(m_log.utterances().at(at - 1).contains(QStringLiteral("Sapienta")), qPrintable(m_log.since(from)));
    QVERIFY2(!m_log.since(from).contains(QStringLiteral("Saved to")), qPrintable(m_log.since(from)));
    // Closed, the passage is read again: untouched, and the window has the keys.
    closeTheBoxAndQuit(app);
}

void TestE2eScreenReader::aSaveSaysWhereItWent()
{
    XApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    const QString title = app.title();
    const qsizetype from = m_log.mark();
    app.key(QStringLiteral("s"));
    const QString path = QDir(QFileInfo(app.workDir()).canonicalFilePath()).filePath(QStringLiteral("Sapienta.txt"));
    const qsizetype at = m_log.waitFor(QStringLiteral("Saved to ") + path, from);
    QVERIFY2(at >= 0, qPrintable(m_log.since(from)));
    // Said, not shown: the window and the passage are as they were.
    QCOMPARE(app.savedBytes(), sapienta::e2e::savedEntry(sapienta::kOpeningPassage));
    QCOMPARE(app.title(), title);
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
}

void TestE2eScreenReader::aClickedSaveSavesWhatWasShownThenTheKeyActs_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("N") << QStringLiteral("n");
    QTest::newRow("Backspace") << QStringLiteral("BackSpace");
    QTest::newRow("the close box") << QString(); // the window manager's close
}

// Save clicked in the menu bar waits a moment under a screen reader; a key
// pressed right after the click waits behind it: the entry is the passage
// shown at the click, and the key acts after. Closed right after the click,
// the window saves first, then the program ends.
void TestE2eScreenReader::aClickedSaveSavesWhatWasShownThenTheKeyActs()
{
    QFETCH(QString, key);
    XApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    // Two different passages, so that the one saved tells which came first.
    const int earlier = drawnIndex(app.drawWith(QStringLiteral("n")));
    int shown = earlier;
    for (int time = 0; shown == earlier && time < 5; ++time)
        shown = drawnIndex(app.drawWith(QStringLiteral("n")));
    QVERIFY(earlier != 0 && shown != 0 && shown != earlier);
    QVERIFY2(m_log.waitFor(passageText(shown), 0) >= 0, qPrintable(m_log.since(0)));
    const auto bar = findMenuBar(app.waitForImage([](const QImage &s) { return findMenuBar(s).centres.size() == 5; }));
    QCOMPARE(bar.centres.size(), 5);

    const qsizetype from = m_log.mark();
    const QString title = app.title();
    app.click(bar.centres.at(2), bar.y); // Save
    if (key.isEmpty())
        app.closeBox();
    else
        app.key(key);
    const QByteArray entry = sapienta::e2e::savedEntry(sapienta::lookupPassage(static_cast<std::int16_t>(shown)));
    QVERIFY2(app.waitForSavedSize(entry.size()), qPrintable(m_log.since(from)));
    QCOMPARE(app.savedBytes(), entry);
    if (key.isEmpty()) {
        QCOMPARE(app.waitForExit(10000), 0);
        QCOMPARE(app.savedBytes(), entry);
        return;
    }
    // The key was not lost: N drew, Backspace went back to the earlier passage.
    if (key == QLatin1String("n")) {
        const int drawn = drawnIndex(app.waitForTitleChange(title));
        QVERIFY(drawn != 0);
        QVERIFY2(m_log.waitFor(passageText(drawn), from) >= 0, qPrintable(m_log.since(from)));
    } else {
        QVERIFY2(m_log.waitFor(passageText(earlier), from) >= 0, qPrintable(m_log.since(from)));
    }
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
    QCOMPARE(app.savedBytes(), entry);
}

// Back in the window (Alt+Tab from another program, here another window of
// the program's), the screen reader reads what it shows: a passage, or an
// empty window for Previous before a second draw.
void TestE2eScreenReader::theFocusBackBringsThePassage()
{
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

    // Previous after the first draw shows nothing; it is said so.
    from = m_log.mark();
    app.key(QStringLiteral("BackSpace"));
    QVERIFY2(m_log.waitFor(QStringLiteral("Empty window"), from) >= 0, qPrintable(m_log.since(from)));
    other.focus();
    QVERIFY2(m_log.waitFor(passageText(0), from) >= 0, qPrintable(m_log.since(from)));
    from = m_log.mark();
    app.focus();
    QVERIFY2(m_log.waitFor(QStringLiteral("Empty window"), from) >= 0, qPrintable(m_log.since(from)));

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
    XApp app;
    QVERIFY(app.start());
    const int drawn = drawnIndex(app.drawWith(QStringLiteral("n")));
    QVERIFY(drawn != 0);
    QVERIFY(m_reader.start());
    QVERIFY2(m_log.waitFor(passageText(drawn), 0) >= 0, qPrintable(m_log.since(0)));
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
}

// The Menu key opens the passage's menu with its item chosen, read out as
// the menu bar's are; Return copies, which is said, as nothing shows it.
void TestE2eScreenReader::thePassageMenuIsReadAndACopySaid()
{
    XApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    const QString title = app.title();
    for (int time = 1; time <= 2; ++time) {
        const qsizetype from = m_log.mark();
        app.key(QStringLiteral("Menu"));
        const qsizetype at = m_log.waitFor(QStringLiteral("Copy Passage"), from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("Menu, time %1: %2").arg(time).arg(m_log.since(from))));
        app.key(QStringLiteral("Return"));
        QVERIFY2(m_log.waitFor(QStringLiteral("Copied"), at + 1) >= 0,
                 qPrintable(QStringLiteral("Return, time %1: %2").arg(time).arg(m_log.since(from))));
    }
    QCOMPARE(app.title(), title); // no draw
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(10000), 0);
}

QTEST_MAIN(TestE2eScreenReader)
#include "tst_e2e_screenreader.moc"
