// The bell as a user hears it: the program in a real X server, playing to a
// PulseAudio server of the test's own (with-pulseaudio.sh), recorded from the
// monitor of that server's null sink. sox tells sound from silence. Beside
// it, the X server's own bell (XKB bell notifications), which the program
// rings only where no sound server answers.

#include "reliability.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include "soundrecorder.h"
#include "xbell.h"

#include <cstdlib>
#include <functional>
#include <memory>

using sapienta::e2e::Level;
using sapienta::e2e::Recorder;
using sapienta::e2e::XApp;
using sapienta::e2e::describe;
using sapienta::e2e::kRate;
using sapienta::e2e::kSilenceWindowMs;
using sapienta::e2e::soxLevel;
using sapienta::e2e::XBellWatcher;
using sapienta::e2e::xdotool;
using sapienta::e2e::waitForWindowGone;
using sapienta::e2e::waitForWindowNamed;

namespace {
// The desktop's settings as a settings daemon publishes them to X clients:
// xsettingsd owns the XSETTINGS selection of screen 0 while it runs.
class DesktopSettings {
public:
    explicit DesktopSettings(const QString &config)
    {
        if (!m_dir.isValid())
            return;
        QFile f(m_dir.filePath(QStringLiteral("xsettingsd.conf")));
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write(config.toUtf8());
        f.close();
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral(SAPIENTA_XSETTINGSD), {QStringLiteral("-c"), f.fileName()});
        m_running = m_proc.waitForStarted(5000) && waitForOwner(true);
    }
    ~DesktopSettings() { stop(); }

    bool running() const { return m_running; }

    void stop()
    {
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.terminate();
        m_proc.waitForFinished(3000);
        waitForOwner(false);
        m_running = false;
    }

private:
    static bool waitForOwner(bool wanted)
    {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        const xcb_atom_t atom = sapienta::e2e::internAtom(c, "_XSETTINGS_S0");
        bool owned = !wanted;
        QElapsedTimer t;
        t.start();
        while (atom != XCB_ATOM_NONE && owned != wanted && t.elapsed() < 5000) {
            xcb_get_selection_owner_reply_t *r =
                xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
            owned = r && r->owner != XCB_NONE;
            std::free(r);
            if (owned != wanted)
                QThread::msleep(10);
        }
        xcb_disconnect(c);
        return owned == wanted;
    }

    QTemporaryDir m_dir;
    QProcess m_proc;
    bool m_running = false;
};

} // namespace

class TestE2eSound : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aSaveOrASeriesIsHeard_data();
    void aSaveOrASeriesIsHeard();
    void aSaveRightBeforeQuittingIsStillHeard();
    void aFailedSaveIsSilent();
    void eventSoundsTurnedOffAreSilent();
    void theSoundThemeTheUserChoseIsPlayed();
    void withoutASoundServerTheXBellRings();
    void theXBellRingsBeforeTheEnd_data();
    void theXBellRingsBeforeTheEnd();

private:
    void saveInSilence(XApp &app, const std::function<bool()> &landed, const char *what);
    std::unique_ptr<Recorder> m_recorder;
};

// Presses S, waits with `landed` for what the save did instead of a sound
// (its box, its entry), and checks that nothing is heard for
// kSilenceWindowMs: neither from the sound server nor as an X bell.
void TestE2eSound::saveInSilence(XApp &app, const std::function<bool()> &landed, const char *what)
{
    XBellWatcher xbell;
    const int bellsBefore = xbell.bells();
    const qsizetype from = m_recorder->mark();
    QElapsedTimer t;
    t.start();
    app.key(QStringLiteral("s"));
    QVERIFY2(landed(), what);
    const Level level = m_recorder->levelUntil(from, t, kSilenceWindowMs);
    QVERIFY2(level.silence(), qPrintable(describe(level)));
    // Silent means silent: no X bell in its place either.
    QCOMPARE(xbell.bells(), bellsBefore);
}

void TestE2eSound::initTestCase()
{
    m_recorder = std::make_unique<Recorder>();
    QVERIFY2(m_recorder->start(), "no samples from the sink's monitor (run under with-pulseaudio.sh)");
    XBellWatcher watcher;
    QVERIFY2(watcher.ok(), "no XKB bell notifications from the X server");
}

void TestE2eSound::aSaveOrASeriesIsHeard_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("withinMs");
    QTest::newRow("S saves") << QStringLiteral("s") << 1000;
    // The sound comes at the end of the 153 draws.
    QTest::newRow("Z spins") << QStringLiteral("z") << 2000;
}

void TestE2eSound::aSaveOrASeriesIsHeard()
{
    QFETCH(QString, key);
    QFETCH(int, withinMs);
    XApp app;
    QVERIFY(app.start());
    XBellWatcher xbell;
    const int bellsBefore = xbell.bells();
    // Once for the first sound (which makes the context), once more for one
    // from a context that is there.
    for (int time = 0; time < 2; ++time) {
        const qsizetype from = m_recorder->mark();
        QElapsedTimer t;
        t.start();
        app.key(key);
        const Level heard = m_recorder->waitForSound(from, t, withinMs);
        QVERIFY2(heard.sound(), qPrintable(QStringLiteral("nothing heard within %1 ms: %2").arg(withinMs).arg(describe(heard))));
        qInfo("%s, time %d: sound after %lld ms, %s", qPrintable(key), time + 1, t.elapsed(), qPrintable(describe(heard)));
        QVERIFY(m_recorder->waitForQuiet(5000)); // it ends before the next one
    }
    if (key == QLatin1String("s"))
        QVERIFY(app.waitForSavedSize(2));
    // The desktop's sound instead of the X bell, not beside it.
    QCOMPARE(xbell.bells(), bellsBefore);
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

// S and Esc in one go: the program ends straight after the save, and its
// bell must not end with it.
void TestE2eSound::aSaveRightBeforeQuittingIsStillHeard()
{
    XApp app;
    QVERIFY(app.start());
    const qsizetype from = m_recorder->mark();
    QElapsedTimer t;
    t.start();
    app.key(QStringLiteral("s"));
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
    QVERIFY(app.waitForSavedSize(1));
    const Level heard = m_recorder->waitForSound(from, t, 3000);
    QVERIFY2(heard.sound(), qPrintable(QStringLiteral("the bell ended with the program: %1").arg(describe(heard))));
    QVERIFY(m_recorder->waitForQuiet(5000));
}

void TestE2eSound::aFailedSaveIsSilent()
{
    XApp app;
    QVERIFY(QDir(app.workDir()).mkdir(QStringLiteral("Sapienta.txt"))); // a folder in the way
    QVERIFY(app.start());
    quint64 box = 0;
    saveInSilence(app, [&] { return (box = waitForWindowNamed(QStringLiteral("Sapienta"))) != 0; },
                  "no message about the failed save");
    if (QTest::currentTestFailed())
        return;

    // The box closes, the way is clear, and the next save is heard: the
    // silence was the program's, not a deaf recorder's.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box)});
    app.key(QStringLiteral("Return"));
    QVERIFY(QDir(app.workDir()).rmdir(QStringLiteral("Sapienta.txt")));
    QVERIFY(waitForWindowGone(QStringLiteral("Sapienta")));
    app.focus();
    const qsizetype from = m_recorder->mark();
    QElapsedTimer t;
    t.start();
    app.key(QStringLiteral("s"));
    QVERIFY(app.waitForSavedSize(2));
    const Level heard = m_recorder->waitForSound(from, t, 1000);
    QVERIFY2(heard.sound(), qPrintable(describe(heard)));
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eSound::eventSoundsTurnedOffAreSilent()
{
    // What the desktop's sound settings publish when the user turns event
    // sounds off (GNOME's and Xfce's settings daemons do the same).
    auto off = std::make_unique<DesktopSettings>(QStringLiteral("Net/EnableEventSounds 0\n"));
    QVERIFY2(off->running(), "xsettingsd did not take the XSETTINGS selection");
    XApp app;
    QVERIFY(app.start());
    saveInSilence(app, [&] { return app.waitForSavedSize(2); }, "the entry is not saved (it should be, all the same)");
    if (QTest::currentTestFailed())
        return;

    // Turned on again while the program runs: the next save is heard.
    off.reset();
    DesktopSettings on(QStringLiteral("Net/EnableEventSounds 1\n"));
    QVERIFY(on.running());
    const qsizetype saved = app.savedBytes().size();
    const qsizetype from = m_recorder->mark();
    QElapsedTimer t;
    t.start();
    app.key(QStringLiteral("s"));
    QVERIFY(app.waitForSavedSize(saved + 1));
    const Level heard = m_recorder->waitForSound(from, t, 1000);
    QVERIFY2(heard.sound(), qPrintable(describe(heard)));
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eSound::theSoundThemeTheUserChoseIsPlayed()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QVERIFY(sapienta::e2e::makeToneTheme(data.path(), QStringLiteral("test-tone")));

    DesktopSettings settings(QStringLiteral("Net/SoundThemeName \"test-tone\"\n"));
    QVERIFY(settings.running());
    XApp app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    app.process().setProcessEnvironment(env);
    QVERIFY(app.start());
    const qsizetype from = m_recorder->mark();
    QElapsedTimer t;
    t.start();
    app.key(QStringLiteral("s"));
    QVERIFY(m_recorder->waitForSound(from, t, 1000).sound());
    // All of the tone, then its pitch: the theme's bell, not the default one.
    QVERIFY(m_recorder->waitForQuiet(5000));
    const Level heard = soxLevel(m_recorder->since(from));
    QVERIFY2(heard.frequency > 950 && heard.frequency < 1050, qPrintable(describe(heard)));
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

namespace {

// No sound server at that address; and only PulseAudio's driver, so that a
// machine with a sound card does not answer through ALSA instead.
void withoutSoundServer(XApp &app)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + app.workDir() + QStringLiteral("/no-server"));
    env.insert(QStringLiteral("CANBERRA_DRIVER"), QStringLiteral("pulse"));
    app.process().setProcessEnvironment(env);
}

} // namespace

void TestE2eSound::withoutASoundServerTheXBellRings()
{
    XApp app;
    withoutSoundServer(app);
    QVERIFY(app.start());
    XBellWatcher xbell;
    for (int time = 0; time < 2; ++time) {
        const int before = xbell.bells();
        QElapsedTimer t;
        t.start();
        app.key(QStringLiteral("s"));
        QVERIFY2(xbell.waitForBell(before, t, 1000), "no X bell within a second");
        QCOMPARE(xbell.bells(), before + 1);
    }
    QVERIFY(app.waitForSavedSize(2));
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eSound::theXBellRingsBeforeTheEnd_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("S, then Esc") << QStringLiteral("s");
    QTest::newRow("Z, then Esc") << QStringLiteral("z");
}

// The key and Esc in one go, without a sound server: the program ends
// straight after the save or the series, and the X bell that stands in for
// the sound must ring before it does. Several rounds: the end can come
// before or after the sound has been found not to play.
void TestE2eSound::theXBellRingsBeforeTheEnd()
{
    QFETCH(QString, key);
    for (int round = 0; round < 4; ++round) {
        XApp app;
        withoutSoundServer(app);
        QVERIFY(app.start());
        XBellWatcher xbell;
        const int before = xbell.bells();
        // Both in one go, no pause between them.
        xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                 QStringLiteral("0"), key, QStringLiteral("Escape")});
        QCOMPARE(app.waitForExit(), 0);
        QElapsedTimer ended;
        ended.start();
        if (key == QLatin1String("s"))
            QVERIFY(app.waitForSavedSize(1));
        // Sent before the exit; the server may read it a moment after it
        // has answered this test, but one that never came never comes.
        xbell.waitForBell(before, ended, 1000);
        QVERIFY2(xbell.bells() == before + 1,
                 qPrintable(QStringLiteral("round %1: %2 X bells").arg(round + 1).arg(xbell.bells() - before)));
    }
}

QTEST_MAIN(TestE2eSound)
#include "tst_e2e_sound.moc"
