// The bell as a user hears it: the program in a real window, playing to a
// PulseAudio server of the test's own (with-pulseaudio.sh), recorded from the
// monitor of that server's null sink. sox tells sound from silence. The
// program is an X client, or under with-weston.sh a native Wayland client of
// weston nested in the test's X server. It follows the desktop's sound
// settings as each window system publishes them: on X11 the settings
// daemon's XSETTINGS (xsettingsd stands in for it), on Wayland the settings
// portal on the session bus (GNOME's org.gnome.desktop.sound event-sounds and
// theme-name; settings-portal.py stands in for it, on a session bus the test
// starts, and logs every question). On X11, beside it, the X server's own
// bell (XKB bell notifications), which the program rings only where no sound
// server answers.

#include "reliability.h"
#include "soundrecorder.h"
#include "weston.h"
#include "xbell.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

using namespace sapienta::e2e;

namespace {
// The desktop's settings as a settings daemon publishes them to X clients:
// xsettingsd owns the XSETTINGS selection of screen 0 while it runs.
class SettingsDaemon {
public:
    explicit SettingsDaemon(const QString &config)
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
    ~SettingsDaemon() { stop(); }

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

// A session bus of the test's own, for the program and the portal.
class SessionBus {
public:
    SessionBus()
    {
        m_proc.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        if (m_proc.waitForStarted(5000) && m_proc.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_proc.readLine()).trimmed();
    }
    ~SessionBus()
    {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000))
            m_proc.kill();
        m_proc.waitForFinished(3000);
    }
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    QString address() const { return m_address; }

private:
    QProcess m_proc;
    QString m_address;
};

// The stand-in portal, with the settings given; set() changes them at once.
class Portal {
public:
    Portal(const QString &bus, const QJsonObject &sound)
    {
        set(sound);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SAPIENTA_SETTINGS_PORTAL), values(), log()});
        m_ready = m_proc.waitForStarted(5000) && m_proc.waitForReadyRead(10000)
                  && m_proc.readLine().trimmed() == "ready";
    }
    ~Portal()
    {
        m_proc.kill();
        m_proc.waitForFinished(3000);
    }
    Portal(const Portal &) = delete;
    Portal &operator=(const Portal &) = delete;

    bool ready() const { return m_ready; }

    void set(const QJsonObject &sound)
    {
        QFile f(values());
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QJsonDocument(QJsonObject{{QStringLiteral("org.gnome.desktop.sound"), sound}}).toJson());
    }

    // The questions asked so far, one a line ("Read group key").
    QStringList questions() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                           : QStringList();
    }

private:
    QString values() const { return m_dir.filePath(QStringLiteral("values.json")); }
    QString log() const { return m_dir.filePath(QStringLiteral("questions.log")); }

    QTemporaryDir m_dir;
    QProcess m_proc;
    bool m_ready = false;
};


// The desktop's sound settings, published where the program looks for them
// on the window system the test runs under.
struct SoundSettings {
    std::optional<bool> eventSounds;
    QString theme;
};

class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;
    // Publishes them, or changes them while the program runs; true once
    // they are there to be read.
    virtual bool publish(const SoundSettings &settings) = 0;
    // What the program needs to find them.
    virtual void prepare(ProgramWindow &) {}
    // The questions the program asked so far, where the test sees them.
    virtual QStringList questions() const { return {}; }
};

class X11Settings final : public DesktopSettings {
public:
    bool publish(const SoundSettings &settings) override
    {
        QString config;
        if (settings.eventSounds)
            config += QStringLiteral("Net/EnableEventSounds %1\n").arg(*settings.eventSounds ? 1 : 0);
        if (!settings.theme.isEmpty())
            config += QStringLiteral("Net/SoundThemeName \"%1\"\n").arg(settings.theme);
        // A new daemon for new settings: the old one gone first, selection and all.
        m_daemon.reset();
        m_daemon = std::make_unique<SettingsDaemon>(config);
        return m_daemon->running();
    }

private:
    std::unique_ptr<SettingsDaemon> m_daemon;
};

class WaylandSettings final : public DesktopSettings {
public:
    bool publish(const SoundSettings &settings) override
    {
        QJsonObject sound;
        if (settings.eventSounds)
            sound.insert(QStringLiteral("event-sounds"), *settings.eventSounds);
        if (!settings.theme.isEmpty())
            sound.insert(QStringLiteral("theme-name"), settings.theme);
        if (m_portal) {
            m_portal->set(sound);
            return m_portal->ready();
        }
        if (m_bus.address().isEmpty())
            return false;
        m_portal = std::make_unique<Portal>(m_bus.address(), sound);
        return m_portal->ready();
    }
    void prepare(ProgramWindow &app) override
    {
        app.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    }
    QStringList questions() const override { return m_portal ? m_portal->questions() : QStringList(); }

    bool hasBus() const { return !m_bus.address().isEmpty(); }

private:
    SessionBus m_bus;
    std::unique_ptr<Portal> m_portal;
};

// The settings of the test's window system, published by nobody yet.
std::unique_ptr<DesktopSettings> desktopSettings(ProgramWindow &app)
{
    std::unique_ptr<DesktopSettings> settings;
    if (underWeston())
        settings = std::make_unique<WaylandSettings>();
    else
        settings = std::make_unique<X11Settings>();
    settings->prepare(app);
    return settings;
}

bool onX11(const ProgramWindow &app)
{
    return app.windowSystem() == QLatin1String("X11");
}

// A box over the window changes at least this many pixels of the screen
// (the failed-save message is some 400x150).
constexpr int kBoxPixels = 20000;

// Waits until the screen differs from `before` by a box's worth (`box`), or
// no longer does; true once it does.
bool screenDiffers(const QImage &before, bool box)
{
    const auto wanted = [&](const QImage &now) { return (differingPixels(now, before) >= kBoxPixels) == box; };
    return wanted(pollUntil([] { return grabScreen(); }, wanted, 5000));
}

// No sound server at that address; and only PulseAudio's driver, so that a
// machine with a sound card does not answer through ALSA instead.
void withoutSoundServer(ProgramWindow &app)
{
    app.setEnvironment(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + app.workDir() + QStringLiteral("/no-server"));
    app.setEnvironment(QStringLiteral("CANBERRA_DRIVER"), QStringLiteral("pulse"));
}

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
    void withoutDesktopSettingsTheBellSoundsAsBefore();
    void withoutASoundServerTheXBellRings();
    void theXBellRingsBeforeTheEnd_data();
    void theXBellRingsBeforeTheEnd();

private:
    void saveInSilence(ProgramWindow &app, const std::function<bool()> &landed, const char *what);
    // S; true once the file has grown, and `heard` what came until `ms` after
    // it (until the sound, if `untilSound`).
    bool saveAndListen(ProgramWindow &app, int ms, bool untilSound, Level *heard);
    std::unique_ptr<Recorder> m_recorder;
};

// Presses S, waits with `landed` for what the save did instead of a sound
// (its box, its entry), and checks that nothing is heard for
// kSilenceWindowMs: neither from the sound server nor, on X11, as an X bell.
void TestE2eSound::saveInSilence(ProgramWindow &app, const std::function<bool()> &landed, const char *what)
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

bool TestE2eSound::saveAndListen(ProgramWindow &app, int ms, bool untilSound, Level *heard)
{
    const qsizetype saved = app.savedBytes().size();
    const qsizetype from = m_recorder->mark();
    QElapsedTimer t;
    t.start();
    app.key(QStringLiteral("s"));
    if (!app.waitForSavedSize(saved + 1))
        return false;
    *heard = untilSound ? m_recorder->waitForSound(from, t, ms) : m_recorder->levelUntil(from, t, ms);
    return true;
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
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY(app->start());
    XBellWatcher xbell;
    const int bellsBefore = xbell.bells();
    // Once for the first sound (which makes the context), once more for one
    // from a context that is there.
    for (int time = 0; time < 2; ++time) {
        const qsizetype from = m_recorder->mark();
        QElapsedTimer t;
        t.start();
        app->key(key);
        const Level heard = m_recorder->waitForSound(from, t, withinMs);
        QVERIFY2(heard.sound(), qPrintable(QStringLiteral("nothing heard within %1 ms: %2").arg(withinMs).arg(describe(heard))));
        qInfo("%s, time %d: sound after %lld ms, %s", qPrintable(key), time + 1, t.elapsed(), qPrintable(describe(heard)));
        QVERIFY(m_recorder->waitForQuiet(5000)); // it ends before the next one
    }
    if (key == QLatin1String("s"))
        QVERIFY(app->waitForSavedSize(2));
    // The desktop's sound instead of the X bell, not beside it.
    QCOMPARE(xbell.bells(), bellsBefore);
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(), 0);
}

// S and Esc in one go: the program ends straight after the save, and its
// bell must not end with it.
void TestE2eSound::aSaveRightBeforeQuittingIsStillHeard()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY(app->start());
    const qsizetype from = m_recorder->mark();
    QElapsedTimer t;
    t.start();
    app->key(QStringLiteral("s"));
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(), 0);
    QVERIFY(app->waitForSavedSize(1));
    const Level heard = m_recorder->waitForSound(from, t, 3000);
    QVERIFY2(heard.sound(), qPrintable(QStringLiteral("the bell ended with the program: %1").arg(describe(heard))));
    QVERIFY(m_recorder->waitForQuiet(5000));
}

void TestE2eSound::aFailedSaveIsSilent()
{
    const std::unique_ptr<ProgramWindow> app = programWindow();
    QVERIFY(QDir(app->workDir()).mkdir(QStringLiteral("Sapienta.txt"))); // a folder in the way
    QVERIFY(app->start());
    // The message: a window of its own on X11, a box inside the window on
    // Wayland, over the screen that shows it.
    quint64 box = 0;
    const QImage before = onX11(*app) ? QImage() : stillScreen();
    const auto boxUp = [&] {
        if (onX11(*app))
            return (box = waitForWindowNamed(QStringLiteral("Sapienta"))) != 0;
        return screenDiffers(before, true);
    };
    saveInSilence(*app, boxUp, "no message about the failed save");
    if (QTest::currentTestFailed())
        return;

    // The box closes, the way is clear, and the next save is heard: the
    // silence was the program's, not a deaf recorder's.
    if (onX11(*app))
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box)});
    app->key(QStringLiteral("Return"));
    QVERIFY(QDir(app->workDir()).rmdir(QStringLiteral("Sapienta.txt")));
    if (onX11(*app)) {
        QVERIFY(waitForWindowGone(QStringLiteral("Sapienta")));
        static_cast<XApp &>(*app).focus();
    } else {
        QVERIFY(screenDiffers(before, false));
    }
    Level heard;
    QVERIFY(saveAndListen(*app, 1000, true, &heard));
    QVERIFY2(heard.sound(), qPrintable(describe(heard)));
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(), 0);
}

void TestE2eSound::eventSoundsTurnedOffAreSilent()
{
    // What the desktop's sound settings publish when the user turns event
    // sounds off (GNOME's and Xfce's settings daemons do the same).
    const std::unique_ptr<ProgramWindow> app = programWindow();
    const std::unique_ptr<DesktopSettings> settings = desktopSettings(*app);
    QVERIFY2(settings->publish({false, {}}), "the settings were not published");
    QVERIFY(app->start());
    // Nothing asked while the program starts: the settings are the first
    // sound's business.
    QVERIFY2(settings->questions().isEmpty(), qPrintable(settings->questions().join(QLatin1Char(';'))));
    saveInSilence(*app, [&] { return app->waitForSavedSize(2); }, "the entry is not saved (it should be, all the same)");
    if (QTest::currentTestFailed())
        return;
    if (!onX11(*app))
        QVERIFY2(settings->questions().contains(QStringLiteral("Read org.gnome.desktop.sound event-sounds")),
                 qPrintable(settings->questions().join(QLatin1Char(';'))));

    // Turned on again while the program runs: the next save is heard.
    QVERIFY(settings->publish({true, {}}));
    Level heard;
    QVERIFY(saveAndListen(*app, 1000, true, &heard));
    QVERIFY2(heard.sound(), qPrintable(describe(heard)));
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(), 0);
}

void TestE2eSound::theSoundThemeTheUserChoseIsPlayed()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QVERIFY(makeToneTheme(data.path(), QStringLiteral("test-tone")));

    const std::unique_ptr<ProgramWindow> app = programWindow();
    const std::unique_ptr<DesktopSettings> settings = desktopSettings(*app);
    QVERIFY(settings->publish({true, QStringLiteral("test-tone")}));
    app->setEnvironment(QStringLiteral("XDG_DATA_HOME"), data.path());
    QVERIFY(app->start());
    const qsizetype from = m_recorder->mark();
    Level first;
    QVERIFY(saveAndListen(*app, 1000, true, &first));
    QVERIFY2(first.sound(), qPrintable(describe(first)));
    // All of the tone, then its pitch: the theme's bell, not the default one.
    QVERIFY(m_recorder->waitForQuiet(5000));
    const Level heard = soxLevel(m_recorder->since(from));
    QVERIFY2(heard.frequency > 950 && heard.frequency < 1050, qPrintable(describe(heard)));
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(), 0);
}

void TestE2eSound::withoutDesktopSettingsTheBellSoundsAsBefore()
{
    // Nobody publishes settings (on Wayland a session bus where nothing
    // answers for the portal): the defaults hold, event sounds on, and the
    // bell is not held up.
    const std::unique_ptr<ProgramWindow> app = programWindow();
    const std::unique_ptr<DesktopSettings> settings = desktopSettings(*app);
    QVERIFY(app->start());
    for (int time = 0; time < 2; ++time) {
        Level heard;
        QVERIFY(saveAndListen(*app, 1000, true, &heard));
        QVERIFY2(heard.sound(), qPrintable(QStringLiteral("save %1: %2").arg(time + 1).arg(describe(heard))));
        QVERIFY(m_recorder->waitForQuiet(5000));
    }
    app->key(QStringLiteral("Escape"));
    QCOMPARE(app->waitForExit(), 0);
}

void TestE2eSound::withoutASoundServerTheXBellRings()
{
    if (underWeston())
        QSKIP("the X bell is the fallback of the program as an X client");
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
    if (underWeston())
        QSKIP("the X bell is the fallback of the program as an X client");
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

int main(int argc, char *argv[])
{
    // Under weston the test reads pixels from the X server: an X client itself.
    useXcbForTheTest();
    QGuiApplication app(argc, argv);
    TestE2eSound test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_sound.moc"
