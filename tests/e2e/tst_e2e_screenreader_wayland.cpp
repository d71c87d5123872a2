// What a blind user hears with the program as a native Wayland client (in
// weston, nested in the test's X server) under the real screen reader, in a
// session of its own (with-speech-session.sh). Keys reach the program through
// the compositor; the accessibility bridge holds each one for the screen
// reader, as on X11.
#include "reliability.h"
#include "speechlog.h"
#include "weston.h"

#include "app/about.h"
#include "passages/catalogue.h"

#include <QDir>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

using namespace sapienta::e2e;

namespace {

QString passageText(int index)
{
    return heard(QString::fromStdU16String(sapienta::shownText(sapienta::lookupPassage(static_cast<std::int16_t>(index)))));
}

} // namespace

class TestE2eScreenReaderWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyKeyActsEveryTime();
    void theMenuOpensByTappingAlt();
    void boxesAreReadTitleFirst_data();
    void boxesAreReadTitleFirst();

private:
    bool startApp(WestonApp &app);
    ScreenReader m_reader;
    SpeechLog &m_log = m_reader.log();
};

void TestE2eScreenReaderWayland::initTestCase()
{
    QVERIFY2(underWeston(), "run under with-weston.sh");
    QVERIFY(m_reader.start());
}

void TestE2eScreenReaderWayland::cleanupTestCase()
{
    m_reader.stop();
}

bool TestE2eScreenReaderWayland::startApp(WestonApp &app)
{
    const qsizetype from = m_log.mark();
    return app.start() && m_log.waitFor(passageText(0), from) >= 0;
}

void TestE2eScreenReaderWayland::everyKeyActsEveryTime()
{
    WestonApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    const QByteArray entry = savedEntry(sapienta::kOpeningPassage);
    for (int time = 1; time <= 3; ++time) {
        const qsizetype from = m_log.mark();
        WestonApp::keys({QStringLiteral("s")});
        QVERIFY2(m_log.waitFor(QStringLiteral("Saved to "), from) >= 0,
                 qPrintable(QStringLiteral("S, time %1: %2").arg(time).arg(m_log.since(from))));
    }
    QCOMPARE(app.savedBytes(), entry.repeated(3));
    for (int time = 1; time <= 2; ++time) {
        const QString before = app.title();
        const qsizetype from = m_log.mark();
        WestonApp::keys({QStringLiteral("z")});
        // The series' end: the title still once it is over; its passage is heard.
        QString title = app.waitForTitleChange(before, 20000);
        QVERIFY2(title != before, qPrintable(QStringLiteral("Z, time %1: no series").arg(time)));
        for (QString now = app.waitForTitleChange(title, 1000); now != title; now = app.waitForTitleChange(title, 1000))
            title = now;
        QVERIFY2(m_log.waitFor(passageText(drawnIndex(title)), from) >= 0,
                 qPrintable(QStringLiteral("Z, time %1: %2").arg(time).arg(m_log.since(from))));
    }
    for (int time = 1; time <= 2; ++time) {
        const qsizetype from = m_log.mark();
        WestonApp::keys({QStringLiteral("BackSpace")});
        QVERIFY2(m_log.waitFor(QStringLiteral("Proverbs "), from) >= 0,
                 qPrintable(QStringLiteral("Backspace, time %1: %2").arg(time).arg(m_log.since(from))));
    }
    WestonApp::keys({QStringLiteral("Escape")});
    QCOMPARE(app.waitForExit(10000), 0);
}

void TestE2eScreenReaderWayland::theMenuOpensByTappingAlt()
{
    WestonApp app;
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    const QString title = app.title();
    // Each key held as a hand holds it, about 80 ms. The compositor grants
    // a menu's popup only until the key that opens it is let go; released
    // before the screen reader hands the key back, the popup is refused.
    QString failure;
    const bool walked = walkTheMenuToBlackWhite(m_log, [](const QString &key) {
        xdotool({QStringLiteral("keydown"), key});
        QThread::msleep(80);
        xdotool({QStringLiteral("keyup"), key});
    }, &failure);
    QVERIFY2(walked, qPrintable(failure));
    // Return chooses the item: no new passage, and the label comes back.
    const qsizetype chosen = m_log.mark();
    WestonApp::keys({QStringLiteral("Return")});
    QVERIFY2(m_log.waitFor(passageText(0), chosen) >= 0, qPrintable(m_log.since(chosen)));
    QCOMPARE(app.title(), title);
    WestonApp::keys({QStringLiteral("Escape")});
    QCOMPARE(app.waitForExit(10000), 0);
}

void TestE2eScreenReaderWayland::boxesAreReadTitleFirst_data()
{
    QTest::addColumn<bool>("failedSave");
    QTest::newRow("About") << false;
    QTest::newRow("a failed save") << true;
}

// The boxes open inside the window here; read as on X11, title first, then
// every line, then the button, every time.
void TestE2eScreenReaderWayland::boxesAreReadTitleFirst()
{
    QFETCH(bool, failedSave);
    WestonApp app;
    if (failedSave)
        QVERIFY(QDir(app.workDir()).mkdir(QStringLiteral("Sapienta.txt"))); // a folder in the way
    QVERIFY2(startApp(app), qPrintable(m_log.since(0)));
    const QString title = failedSave ? QStringLiteral("Sapienta")
                                     : QString::fromStdU16String(std::u16string(sapienta::kAboutTitle));
    const QStringList lines = failedSave
        ? QStringList{QStringLiteral("The passage was not saved."), QStringLiteral("Reason: Is a directory")}
        : QString::fromStdU16String(sapienta::aboutBody()).split(QStringLiteral("\r\n"));
    for (int time = 1; time <= 3; ++time) {
        const qsizetype from = m_log.mark();
        WestonApp::keys({failedSave ? QStringLiteral("s") : QStringLiteral("alt+a")});
        // The title as the first thing said of the box.
        qsizetype at = m_log.waitFor(lines.first(), from);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("time %1: %2").arg(time).arg(m_log.since(from))));
        // "alert" and the title alone, the box's text after it, as on X11.
        const QRegularExpression named(QStringLiteral("^alert %1\\.?$").arg(QRegularExpression::escape(heard(title))));
        bool titled = false;
        for (qsizetype i = from; i <= at && !titled; ++i)
            titled = named.match(m_log.utterances().at(i)).hasMatch();
        QVERIFY2(titled, qPrintable(QStringLiteral("time %1, no title first: %2").arg(time).arg(m_log.since(from))));
        for (const QString &line : lines) {
            if (heard(line).isEmpty())
                continue;
            at = m_log.waitFor(line, at);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("time %1, %2: %3").arg(time).arg(line, m_log.since(from))));
        }
        QVERIFY2(m_log.waitFor(QStringLiteral("OK push button"), at) >= 0, qPrintable(m_log.since(from)));
        const qsizetype closed = m_log.mark();
        WestonApp::keys({QStringLiteral("Return")});
        QVERIFY2(m_log.waitFor(passageText(0), closed) >= 0, qPrintable(m_log.since(closed)));
    }
    WestonApp::keys({QStringLiteral("Escape")});
    QCOMPARE(app.waitForExit(10000), 0);
}

int main(int argc, char *argv[])
{
    useXcbForTheTest();
    QGuiApplication app(argc, argv);
    TestE2eScreenReaderWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_screenreader_wayland.moc"
