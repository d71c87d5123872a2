// The bell of a native Wayland program follows the desktop's sound settings
// as Wayland desktops publish them: the settings portal on the session bus
// (GNOME's org.gnome.desktop.sound event-sounds and theme-name). The program
// runs in weston (with-weston.sh), plays to a PulseAudio server of the
// test's own (with-pulseaudio.sh), and asks a stand-in portal on a session
// bus the test starts (settings-portal.py), which logs every question.
#include "soundrecorder.h"
#include "weston.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace sapienta::e2e;

namespace {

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

bool waitForSize(const WestonApp &app, qsizetype size)
{
    return pollUntil([&] { return app.savedBytes().size(); }, [&](qsizetype now) { return now >= size; }, 5000) == size;
}

} // namespace

class TestE2eSoundWayland : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void eventSoundsTurnedOffOnTheDesktopAreSilent();
    void theSoundThemeOfTheDesktopIsPlayed();
    void withoutAPortalTheBellSoundsAsBefore();

private:
    // Starts the program on this session bus (and data folder, if any).
    bool start(WestonApp &app, const QString &bus, const QString &dataHome = {});
    // S, then what it saved and what was heard until `ms` after it.
    Level saveAndListen(WestonApp &app, qsizetype savedBefore, int ms, bool untilSound);
    std::unique_ptr<Recorder> m_recorder;
};

void TestE2eSoundWayland::initTestCase()
{
    QVERIFY2(underWeston(), "run under with-xvfb.sh with-pulseaudio.sh with-weston.sh");
    m_recorder = std::make_unique<Recorder>();
    QVERIFY2(m_recorder->start(), "no samples from the sink's monitor (run under with-pulseaudio.sh)");
}

void TestE2eSoundWayland::cleanup()
{
    qunsetenv("XDG_DATA_HOME");
}

bool TestE2eSoundWayland::start(WestonApp &app, const QString &bus, const QString &dataHome)
{
    // WestonApp hands the program the test's own environment.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.toUtf8());
    if (!dataHome.isEmpty())
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    return app.start();
}

Level TestE2eSoundWayland::saveAndListen(WestonApp &app, qsizetype savedBefore, int ms, bool untilSound)
{
    const qsizetype from = m_recorder->mark();
    QElapsedTimer t;
    t.start();
    WestonApp::keys({QStringLiteral("s")});
    if (!waitForSize(app, savedBefore + 1) && app.savedBytes().size() <= savedBefore)
        return {};
    return untilSound ? m_recorder->waitForSound(from, t, ms) : m_recorder->levelUntil(from, t, ms);
}

void TestE2eSoundWayland::eventSoundsTurnedOffOnTheDesktopAreSilent()
{
    SessionBus bus;
    QVERIFY(!bus.address().isEmpty());
    Portal portal(bus.address(), {{QStringLiteral("event-sounds"), false}});
    QVERIFY2(portal.ready(), "the stand-in portal did not start");
    WestonApp app;
    QVERIFY(start(app, bus.address()));
    // Nothing asked while the program starts: the settings are the first
    // sound's business.
    QVERIFY2(portal.questions().isEmpty(), qPrintable(portal.questions().join(QLatin1Char(';'))));

    const Level off = saveAndListen(app, 0, kSilenceWindowMs, false);
    QVERIFY2(app.savedBytes().size() > 0, "nothing saved");
    QVERIFY2(off.silence(), qPrintable(describe(off)));
    QVERIFY2(portal.questions().contains(QStringLiteral("Read org.gnome.desktop.sound event-sounds")),
             qPrintable(portal.questions().join(QLatin1Char(';'))));

    // Turned on again while the program runs: the next save is heard.
    portal.set({{QStringLiteral("event-sounds"), true}});
    const Level on = saveAndListen(app, app.savedBytes().size(), 1000, true);
    QVERIFY2(on.sound(), qPrintable(describe(on)));
    WestonApp::keys({QStringLiteral("Escape")});
    QCOMPARE(app.waitForExit(3000), 0);
}

void TestE2eSoundWayland::theSoundThemeOfTheDesktopIsPlayed()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    QVERIFY(makeToneTheme(data.path(), QStringLiteral("test-tone")));
    SessionBus bus;
    Portal portal(bus.address(), {{QStringLiteral("event-sounds"), true}, {QStringLiteral("theme-name"), QStringLiteral("test-tone")}});
    QVERIFY(portal.ready());
    WestonApp app;
    QVERIFY(start(app, bus.address(), data.path()));
    const qsizetype from = m_recorder->mark();
    const Level first = saveAndListen(app, 0, 1000, true);
    QVERIFY2(first.sound(), qPrintable(describe(first)));
    // All of the tone, then its pitch: the desktop's theme, not the default one.
    QVERIFY(m_recorder->waitForQuiet(5000));
    const Level heard = soxLevel(m_recorder->since(from));
    QVERIFY2(heard.frequency > 950 && heard.frequency < 1050, qPrintable(describe(heard)));
    WestonApp::keys({QStringLiteral("Escape")});
    QCOMPARE(app.waitForExit(3000), 0);
}

void TestE2eSoundWayland::withoutAPortalTheBellSoundsAsBefore()
{
    // A session bus where nothing answers for the portal: the defaults
    // hold, event sounds on, and the bell is not held up.
    SessionBus bus;
    QVERIFY(!bus.address().isEmpty());
    WestonApp app;
    QVERIFY(start(app, bus.address()));
    for (int time = 0; time < 2; ++time) {
        const Level heard = saveAndListen(app, app.savedBytes().size(), 1000, true);
        QVERIFY2(heard.sound(), qPrintable(QStringLiteral("save %1: %2").arg(time + 1).arg(describe(heard))));
        QVERIFY(m_recorder->waitForQuiet(5000));
    }
    WestonApp::keys({QStringLiteral("Escape")});
    QCOMPARE(app.waitForExit(3000), 0);
}

int main(int argc, char *argv[])
{
    useXcbForTheTest();
    QGuiApplication app(argc, argv);
    TestE2eSoundWayland test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_sound_wayland.moc"
