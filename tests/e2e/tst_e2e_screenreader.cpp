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
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sapienta::e2e;

namespace {

QString passageText(int index)
{
    return heard(QString::fromStdU16String(sapienta::shownText(sapienta::lookupPassage(static_cast<std::int16_t>(index)))));
}

// The About box as a user hears it: its title without the run of full
// stops, then its lines, the documentation (the README of the tree the
// program was built in) by its name and its folder's, not its whole path.
const QString kAboutTitle = QStringLiteral("Sapienta! The gift of Wisdom that keeps on giving");
const QStringList kAboutLines{
    QStringLiteral("Sapienta: by God, through King Solomon."),
    QStringLiteral("Written in C++ with Qt 6 for Linux."),
    QStringLiteral("By the Sapienta developers."),
    QStringLiteral("Click the passage or press a key for another."),
    QStringLiteral("Documentation: README.md in the folder ")
        + QFileInfo(QFileInfo(QStringLiteral(SAPIENTA_TREE_README)).canonicalPath()).fileName(),
    QStringLiteral("Contact: the Sapienta developers, through the project's issue tracker."),
};

// What is said as the window comes up or gets the keyboard back: its name
// with its role, then the passage, citation first; the citation once.
const QString kWindowSaid = QStringLiteral("Sapienta frame.");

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
    void cleanup();
    void theStartAndABoxClosingSayThePassageOnce();
    void eachNewPassageIsSpoken();
    void everyKeyActsEveryTime();
    void theMenuOpensByTappingAlt_data();
    void theMenuOpensByTappingAlt();
    void flatReviewReadsThePassageOnce();
    void theTitleBarButtonsAreReadAndPressed_data();
    void theTitleBarButtonsAreReadAndPressed();
    void boxesAreReadInFull_data();
    void boxesAreReadInFull();
    void aSaveSaysWhereItWent();
    void aClickedSaveSavesWhatWasShownThenTheKeyActs_data();
    void aClickedSaveSavesWhatWasShownThenTheKeyActs();
    void theFocusBackBringsThePassage();
    void thePassageMenuIsReadAndACopySaid_data();
    void thePassageMenuIsReadAndACopySaid();
    // Last: it restarts the screen reader, which on a busy machine may be
    // slow to take in the next program started after it.
    void aScreenReaderStartedLaterReadsThePassage();

private:
    bool startApp(ProgramWindow &app);
    QStringList settled(qsizetype from, const QString &last = {});
    ScreenReader m_reader;
    SpeechLog &m_log = m_reader.log();
    // Under weston: GNOME's remote-desktop interfaces, which the screen
    // reader's clicks go to on Wayland (remote-desktop.py).
    QProcess m_remoteDesktop;
    QTemporaryDir m_dir;
};

void TestE2eScreenReader::initTestCase()
{
    if (underWeston()) {
        m_remoteDesktop.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_remoteDesktop.start(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral(SAPIENTA_REMOTE_DESKTOP), m_dir.filePath(QStringLiteral("pointer.log"))});
        QVERIFY(m_remoteDesktop.waitForStarted(5000) && m_remoteDesktop.waitForReadyRead(10000));
        QCOMPARE(m_remoteDesktop.readLine().trimmed(), QByteArray("ready"));
    }
    QVERIFY(m_reader.start());
}

void TestE2eScreenReader::cleanupTestCase()
{
    m_reader.stop();
    m_remoteDesktop.kill();
    m_remoteDesktop.waitForFinished(3000);
}

// For a failure: what the screen reader did with the keys and events it got
// and which it left out, beside what it said.
void TestE2eScreenReader::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning("the screen reader's trail:\n%s", qPrintable(m_log.trail(80)));
}

bool TestE2eScreenReader::startApp(ProgramWindow &app)
{
    // No QT_LINUX_ACCESSIBILITY_ALWAYS_ON: Qt turns its bridge on because a
    // screen reader runs, as on a user's desktop.
    const qsizetype from = m_log.mark();
    if (!app.start())
        return false;
    // Up once the screen reader has read its passage.
    return m_log.waitFor(passageText(0), from) >= 0;
}

// The utterances from `from` on once the screen reader has been quiet for a
// second (at most 10 s): all that a step made it say. Where the step ends
// with a known utterance, `last`, the quiet is waited for after it: on a
// busy machine the screen reader may take more than a second between two.
QStringList TestE2eScreenReader::settled(qsizetype from, const QString &last)
{
    if (!last.isEmpty())
        m_log.waitFor(last, from);
    QElapsedTimer quiet, waited;
    quiet.start();
    waited.start();
    qsizetype seen = m_log.mark();
    while (quiet.elapsed() < 1000 && waited.elapsed() < 10000) {
        QThread::msleep(50);
        if (m_log.mark() != seen) {
            seen = m_log.mark();
            quiet.restart();
        }
    }
    return m_log.utterances().mid(from);
}

// At the start and when a box has closed: the window's name, then the
// passage, the citation said once.
void TestE2eScreenReader::theStartAndABoxClosingSayThePassageOnce()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    const qsizetype from = m_log.mark();
    QVERIFY(app->start());
    QCOMPARE(settled(from, passageText(0)).join(QStringLiteral(" | ")),
             QStringList({kWindowSaid, passageText(0)}).join(QStringLiteral(" | ")));
    app->key(QStringLiteral("alt+a"));
    QVERIFY2(m_log.waitFor(QStringLiteral("OK push button"), from) >= 0, qPrintable(m_log.since(from)));
    settled(from);
    const qsizetype closed = m_log.mark();
    app->key(QStringLiteral("Return"));
    const QStringList back = onX11(*app) ? QStringList({QStringLiteral("return"), kWindowSaid, passageText(0)})
                                         : QStringList({QStringLiteral("return"), passageText(0)});
    QCOMPARE(settled(closed, passageText(0)).join(QStringLiteral(" | ")), back.join(QStringLiteral(" | ")));
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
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

void TestE2eScreenReader::theMenuOpensByTappingAlt_data()
{
    QTest::addColumn<bool>("burst");
    QTest::newRow("a key at a time") << false;
    QTest::newRow("one burst") << true;
}

// Alt tapped alone puts the menu bar in keyboard mode; the arrows move from
// item to item, each read out, and Return chooses: Display, BlackWhite. The
// same keys typed as one burst, as a fast typist does, reach it too. The
// mode on is checked, which is said.
void TestE2eScreenReader::theMenuOpensByTappingAlt()
{
    QFETCH(bool, burst);
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));
    const QString title = app->title();
    const qsizetype chosen = m_log.mark();
    if (burst) {
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt"), QStringLiteral("Right"),
                 QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Down"),
                 QStringLiteral("Return")});
    } else {
        QString failure;
        QVERIFY2(walkTheMenuToBlackWhite(m_log, [&](const QString &key) { app->key(key); }, &failure),
                 qPrintable(failure));
        app->key(QStringLiteral("Return"));
    }
    // Return chose the item: black on white, no new passage, and the label
    // comes back.
    auto white = [](const QImage &s) { return !s.isNull() && s.pixel(2, s.height() - 3) == qRgb(255, 255, 255); };
    const QImage shot = app->waitForLabel(white);
    QVERIFY2(white(shot), shot.isNull() ? "no label on the screen" : qPrintable(QString::number(shot.pixel(2, shot.height() - 3), 16)));
    // Key by key, each item is read and the passage again once Return has
    // closed the menu. Not asked of the burst: the screen reader drops a
    // focus event whose object is no longer focused when it gets to it, so
    // on a busy machine it may take in only the last one, the passage's own,
    // which it already had, and rightly say nothing.
    if (!burst)
        QVERIFY2(m_log.waitFor(passageText(0), chosen) >= 0,
                 qPrintable(m_log.since(chosen)));
    QCOMPARE(app->title(), title);
    // After the burst, a draw: the screen reader may still hold as its focus
    // an item it took in late (About), and would say nothing when Alt gives
    // that item the focus again. A new passage is a new focus, said.
    int shown = 0;
    if (burst) {
        shown = drawnIndex(app->drawWith(QStringLiteral("n")));
        QVERIFY(shown != 0);
        QVERIFY2(m_log.waitFor(passageText(shown), chosen) >= 0,
                 qPrintable(m_log.since(chosen)));
    }
    // Back at the item: it is the one checked.
    settled(chosen);
    const qsizetype again = m_log.mark();
    QString failure;
    QVERIFY2(walkTheMenuToBlackWhite(m_log, [&](const QString &key) { app->key(key); }, &failure), qPrintable(failure));
    const QStringList heardNow = settled(again);
    QVERIFY2(heardNow.contains(QStringLiteral("BlackWhite checked.")), qPrintable(heardNow.join(QStringLiteral(" | "))));
    // Out of the menu, back on its item, then out of the menu bar.
    const qsizetype closing = m_log.mark();
    app->key(QStringLiteral("Escape"));
    QVERIFY2(m_log.waitFor(QStringLiteral("Display"), closing) >= 0, qPrintable(m_log.since(closing)));
    app->key(QStringLiteral("Escape"));
    QVERIFY2(m_log.waitFor(passageText(shown), closing) >= 0, qPrintable(m_log.since(again)));
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
}

// Flat review reads the window line by line from the screen: the passage is
// one line, read once (the label shows it; the object that has the screen
// reader's focus is nowhere on screen).
void TestE2eScreenReader::flatReviewReadsThePassageOnce()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));
    settled(0);
    // Line by line from the top (the menu bar; on weston the window's own
    // title bar above it) down to the passage: the keypad's 8 (without Num
    // Lock) reads the line under review, its 9 the next.
    qsizetype from = m_log.mark();
    app->key(QStringLiteral("KP_Up"));
    QVERIFY2(!settled(from).isEmpty(), "flat review said nothing");
    QStringList line;
    for (int down = 0; down < 3 && line.filter(QStringLiteral("Proverbs")).isEmpty(); ++down) {
        from = m_log.mark();
        app->key(QStringLiteral("KP_Prior"));
        line = settled(from);
    }
    // Once, and nothing else of it (under weston the key's name comes first).
    QVERIFY2(line.count(passageText(0)) == 1 && line.filter(QStringLiteral("Proverbs")).size() == 1,
             qPrintable(line.join(QStringLiteral(" | "))));
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
}

void TestE2eScreenReader::theTitleBarButtonsAreReadAndPressed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("rightOfMinimize");
    QTest::newRow("Minimize") << QStringLiteral("Minimize") << 0;
    QTest::newRow("Close") << QStringLiteral("Close") << 1;
}

// Where the program draws its own title bar, its buttons take no keyboard
// focus (as GNOME's own title bars' do not, and Tab draws a passage): a
// screen reader user finds them in flat review, the window's top line, hears
// each as a push button by its name, and clicks it with the review's click
// (the keypad's /). On Wayland the screen reader's pointer events go to
// GNOME's remote-desktop interfaces, here remote-desktop.py, which keeps
// them from the window: the screen reader then presses the button by its
// own action. Review keys are the screen reader's: Tab still draws with the
// review on a button.
void TestE2eScreenReader::theTitleBarButtonsAreReadAndPressed()
{
    QFETCH(QString, button);
    QFETCH(int, rightOfMinimize);
    if (!underWeston())
        QSKIP("the window manager draws the title bar on X11");
    WestonApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    settled(0);
    // To the top line, the bar's (the keypad's 8 reads the line under
    // review, its 7 the one above), then along it to the button (its 6).
    const auto review = [&] {
        qsizetype from = m_log.mark();
        app.key(QStringLiteral("KP_Up"));
        QStringList line = settled(from);
        for (int up = 0; up < 3 && !line.contains(QStringLiteral("Minimize Close")); ++up) {
            from = m_log.mark();
            app.key(QStringLiteral("KP_Home"));
            line = settled(from);
        }
        if (!line.contains(QStringLiteral("Minimize Close")))
            return QStringLiteral("the top line: ") + line.join(QStringLiteral(" | "));
        for (int right = 0; right < rightOfMinimize; ++right) {
            from = m_log.mark();
            app.key(QStringLiteral("KP_Right"));
            if (m_log.waitFor(button, from, 5000) < 0)
                return QStringLiteral("along the line: ") + m_log.since(from);
        }
        return QString();
    };
    QString failure = review();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Insert with the keypad's 5: the object under review, read in full.
    qsizetype from = m_log.mark();
    app.key(QStringLiteral("Insert+KP_Begin"));
    const QString named = button + QStringLiteral(" push button.");
    const qsizetype said = m_log.waitFor(named, from, 10000);
    QVERIFY2(said >= 0 && m_log.utterances().at(said) == named, qPrintable(m_log.since(from)));

    // The program's keys are its own with the review on the button.
    const QString before = app.title();
    from = m_log.mark();
    app.key(QStringLiteral("Tab"));
    const int drawn = drawnIndex(app.waitForTitleChange(before));
    QVERIFY2(drawn != 0, "Tab drew nothing");
    QVERIFY2(m_log.waitFor(passageText(drawn), from) >= 0, qPrintable(m_log.since(from)));

    failure = review();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    app.key(QStringLiteral("KP_Divide"));
    // For a failure: the pointer events the screen reader sent before it
    // pressed the button by its action (its trail follows from cleanup()).
    const auto why = [&] {
        QFile pointer(m_dir.filePath(QStringLiteral("pointer.log")));
        return QStringLiteral("pointer events:\n%1")
            .arg(pointer.open(QIODevice::ReadOnly) ? QString::fromUtf8(pointer.readAll()) : QString());
    };
    if (button == QLatin1String("Close")) {
        const int status = app.waitForExit(10000);
        QVERIFY2(status == 0, qPrintable(QStringLiteral("status %1\n%2").arg(status).arg(why())));
        return;
    }
    const QString minimized = pollUntil([&] { return app.clientLog(); },
                                        [](const QString &log) { return log.contains(QStringLiteral(".set_minimized()")); },
                                        5000);
    QVERIFY2(minimized.contains(QStringLiteral(".set_minimized()")), qPrintable(why()));
    QVERIFY2(app.running(), "minimized, the program ended");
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
        // The About box word for word: its title, then its text as one.
        if (title == kAboutTitle) {
            const QStringList box = m_log.utterances().mid(from);
            QVERIFY2(box.contains(QStringLiteral("alert ") + kAboutTitle + QLatin1Char('.')),
                     qPrintable(box.join(QStringLiteral(" | "))));
            QVERIFY2(box.contains(kAboutLines.join(QLatin1Char(' '))), qPrintable(box.join(QStringLiteral(" | "))));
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

// The file's name at every save, its folder at the first of a run, never
// the whole path, which the screen reader would spell out.
void TestE2eScreenReader::aSaveSaysWhereItWent()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));
    const QString title = app->title();
    const QString folder = QFileInfo(QFileInfo(app->workDir()).canonicalFilePath()).fileName();
    const QStringList said{QStringLiteral("notification Saved to Sapienta.txt in the folder %1.").arg(folder),
                           QStringLiteral("notification Saved to Sapienta.txt."),
                           QStringLiteral("notification Saved to Sapienta.txt.")};
    for (const QString &line : said) {
        const qsizetype from = m_log.mark();
        app->key(QStringLiteral("s"));
        QVERIFY2(m_log.waitFor(QStringLiteral("Saved to"), from) >= 0, qPrintable(m_log.since(from)));
        const QStringList heardNow = settled(from);
        QVERIFY2(heardNow.contains(line), qPrintable(heardNow.join(QStringLiteral(" | "))));
    }
    // Said, not shown: the window and the passage are as they were.
    QCOMPARE(app->savedBytes(), savedEntry(sapienta::kOpeningPassage).repeated(3));
    QCOMPARE(app->title(), title);

    // Twenty saves in a burst: none is read as an empty notification (one
    // that was gone by the time the screen reader asked for its words).
    const qsizetype from = m_log.mark();
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers")} + QStringList(20, QStringLiteral("s")));
    QVERIFY(app->waitForSavedSize(savedEntry(sapienta::kOpeningPassage).size() * 23, 20000));
    const QStringList burst = settled(from);
    QVERIFY2(!burst.contains(QStringLiteral("notification.")), qPrintable(burst.join(QStringLiteral(" | "))));
    QVERIFY2(burst.contains(said.last()), qPrintable(burst.join(QStringLiteral(" | "))));
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(10000), 0);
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
    const std::unique_ptr<ProgramWindow> program = programWindow();
    if (!onX11(*program))
        QSKIP("a click needs the window's place on the screen, which weston does not tell an X client");
    auto &app = static_cast<XApp &>(*program);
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
    const QByteArray entry = savedEntry(sapienta::lookupPassage(static_cast<std::int16_t>(shown)));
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
    if (underWeston())
        QSKIP("the test gives the keyboard to one of two windows through the X server, not weston");
    XApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    // A second window that shows the same passage is a window of its own:
    // read out as it comes up, not taken for the first.
    XApp other;
    QVERIFY2(startApp(other), qPrintable(m_log.since(0)));
    // Back only once the window left has told that it is no longer active,
    // as a user's Alt+Tab back comes: the toolkit holds a window's loss of
    // the keyboard 100 ms in case it comes back, and a busy program given it
    // back within them never tells that it went, nor that it came back.
    const auto leftBehind = [](XApp &window) {
        int status = 0;
        const QString out = run(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(SAPIENTA_A11Y_PROBE), QStringLiteral("inactive"),
                                 QString::number(window.pid()), QStringLiteral("10")},
                                &status, 20000);
        if (status != 0)
            qWarning("a11y-probe inactive: %s", qPrintable(out));
        return status == 0;
    };
    // Then moved aside, as a user keeps two windows. Both open centred, and
    // two frames of the same name and role in the same place are one object
    // to the screen reader: when the one coming back is activated before the
    // other's deactivation has reached the screen reader, it takes it for
    // the window it already has and says nothing.
    const QRect centred = other.geometry();
    xdotool({QStringLiteral("windowmove"), QStringLiteral("--sync"), QString::number(other.window()), QStringLiteral("0"),
             QStringLiteral("0")});
    QVERIFY2(other.geometry().topLeft() != centred.topLeft(), "the second window did not move");
    qsizetype from = m_log.mark();
    app.focus();
    const int drawn = drawnIndex(app.drawWith(QStringLiteral("n")));
    QVERIFY(drawn != 0);
    QVERIFY2(m_log.waitFor(passageText(drawn), from) >= 0, qPrintable(m_log.since(from)));
    other.focus();
    QVERIFY2(m_log.waitFor(passageText(0), from) >= 0, qPrintable(m_log.since(from)));
    QVERIFY(leftBehind(app));
    from = m_log.mark();
    app.focus();
    QVERIFY2(m_log.waitFor(passageText(drawn), from) >= 0, qPrintable(m_log.since(from)));

    // For a failure: which window had the keyboard (the screen reader's
    // trail follows from cleanup()).
    const auto waitFor = [&](const QString &text, qsizetype since) {
        if (m_log.waitFor(text, since) >= 0)
            return true;
        qWarning("heard: %s\nkeyboard on window %s (this %llu, the other %llu)", qPrintable(m_log.since(since)),
                 qPrintable(xdotool({QStringLiteral("getwindowfocus")})), app.window(), other.window());
        return false;
    };

    // Previous after the first draw shows nothing; it is said so.
    from = m_log.mark();
    app.key(QStringLiteral("BackSpace"));
    QVERIFY2(waitFor(QStringLiteral("Empty window"), from), "Previous: no \"Empty window\"");
    other.focus();
    QVERIFY2(waitFor(passageText(0), from), "the other window: not its passage");
    QVERIFY(leftBehind(app));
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

void TestE2eScreenReader::thePassageMenuIsReadAndACopySaid_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("echoed"); // the keys' names, as the screen reader says them
    QTest::newRow("the Menu key") << QStringLiteral("Menu") << QStringList();
    QTest::newRow("Shift+F10") << QStringLiteral("shift+F10") << QStringList{QStringLiteral("left shift"), QStringLiteral("F10")};
}

// The Menu key and Shift+F10 open the passage's menu with its item chosen,
// read out as the menu bar's are, and nothing else while it is open: the
// window is not said again ("frame") before the menu has closed. Return
// copies, which is said, as nothing shows it, and the passage comes back.
void TestE2eScreenReader::thePassageMenuIsReadAndACopySaid()
{
    QFETCH(QString, key);
    QFETCH(QStringList, echoed);
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY2(startApp(*app), qPrintable(m_log.since(0)));
    settled(0);
    const QString title = app->title();
    for (int time = 1; time <= 2; ++time) {
        const qsizetype from = m_log.mark();
        app->keyOpeningMenu(key);
        const qsizetype at = m_log.waitFor(QStringLiteral("Copy Passage"), from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("%1, time %2: %3").arg(key).arg(time).arg(m_log.since(from))));
        const QStringList open = settled(from);
        QCOMPARE(open.join(QStringLiteral(" | ")), (echoed + QStringList{QStringLiteral("Copy Passage.")}).join(QStringLiteral(" | ")));
        app->key(QStringLiteral("Return"));
        QVERIFY2(m_log.waitFor(QStringLiteral("Copied"), at + 1) >= 0,
                 qPrintable(QStringLiteral("Return, time %1: %2").arg(time).arg(m_log.since(from))));
        // Closed, the window has the keyboard back, and with it the passage;
        // all of it said before the menu opens again.
        const QStringList closed = settled(at + 1);
        QVERIFY2(closed.contains(QStringLiteral("notification Copied.")) && closed.last() == passageText(0),
                 qPrintable(QStringLiteral("%1, time %2, closed: %3").arg(key).arg(time).arg(closed.join(QStringLiteral(" | ")))));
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
