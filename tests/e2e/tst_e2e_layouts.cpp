// Keyboard layouts with physical keys. The test's X server gets each layout
// through setxkbmap, and keys go in by keycode through XTest, as a keyboard
// sends them: the layout alone decides what a key types. The program runs on
// xcb, or, under with-weston.sh, as a native Wayland client of weston nested
// in that X server. Weston's x11 backend takes its keymap from the X server
// (the layout names setxkbmap leaves on the root window; its own weston.ini
// [keyboard] settings are not used), reloads it when they change, and
// follows the server's locked group from the next change of the group on.
#include "reliability.h"

#include "app/about.h"

#include <QTest>

#include <xcb/xcb.h>
// xkb.h names a struct member `explicit`, a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <cstdlib>
#include <functional>

using sapienta::e2e::drawnIndex;
using sapienta::e2e::run;

namespace {

bool onWayland()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QByteArray entryFor(int index)
{
    return sapienta::e2e::savedEntry(sapienta::lookupPassage(static_cast<std::int16_t>(index)));
}

bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

// The keyboard of the test's X server: keys by keycode through XTest, and
// the locked layout group.
class Keyboard {
public:
    // The same in every layout of the table.
    static constexpr std::uint8_t kAlt = 64; // Alt_L
    static constexpr std::uint8_t kReturn = 36;

    Keyboard() : m_c(xcb_connect(nullptr, nullptr))
    {
        free(xcb_xkb_use_extension_reply(m_c, xcb_xkb_use_extension(m_c, 1, 0), nullptr));
    }
    ~Keyboard() { xcb_disconnect(m_c); }
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    void press(std::uint8_t keycode, bool alt = false)
    {
        if (alt)
            fake(XCB_KEY_PRESS, kAlt);
        fake(XCB_KEY_PRESS, keycode);
        fake(XCB_KEY_RELEASE, keycode);
        if (alt)
            fake(XCB_KEY_RELEASE, kAlt);
        sync();
    }

    void lockGroup(int group)
    {
        free(xcb_request_check(m_c, xcb_xkb_latch_lock_state_checked(
                                        m_c, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                                        static_cast<std::uint8_t>(group), 0, 0, 0)));
    }

    int lockedGroup()
    {
        xcb_xkb_get_state_reply_t *r = xcb_xkb_get_state_reply(m_c, xcb_xkb_get_state(m_c, XCB_XKB_ID_USE_CORE_KBD), nullptr);
        const int g = r ? r->lockedGroup : -1;
        free(r);
        return g;
    }

private:
    void fake(std::uint8_t type, std::uint8_t keycode)
    {
        xcb_test_fake_input(m_c, type, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // A round trip: the server has taken every event before it answers.
    void sync() { free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t *m_c;
};

// The program in a scratch folder, and the titles it sets. On X11 they are
// counted from the X server's property changes of the window; on Wayland from
// the client's own protocol log (WAYLAND_DEBUG), the requests weston gets.
class App {
public:
    App() : m_c(xcb_connect(nullptr, nullptr)) {}
    ~App()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
        xcb_disconnect(m_c);
    }
    App(const App &) = delete;
    App &operator=(const App &) = delete;

    // Starts the program and waits until its window has the keyboard, in
    // the given layout group on Wayland, where the client is told the group.
    bool start(int group)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (onWayland()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
            env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
            m_proc.setStandardErrorFile(log());
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        m_proc.setProcessEnvironment(env);
        m_proc.setWorkingDirectory(m_dir.path());
        m_proc.start(QStringLiteral(SAPIENTA_EXE), {});
        if (!m_proc.waitForStarted(10000))
            return false;
        const bool up = onWayland() ? waitFor([&] { readLog(); return m_focused && m_group == group; }, 15000)
                                    : findWindow();
        m_base = rawTitles();
        return up;
    }

    bool running() const { return m_proc.state() != QProcess::NotRunning; }

    // Presses `close` in the About box once it is open. On X11 the box is a
    // window of its own, which gets the keyboard, and the main window gets it
    // back after; on Wayland the box opens inside the window, in the order of
    // the keys.
    bool closeAbout(const std::function<void()> &close)
    {
        if (onWayland()) {
            close();
            return true;
        }
        const QString title = QString::fromStdU16String(std::u16string(sapienta::kAboutTitle));
        const quint64 box = sapienta::e2e::waitForWindowNamed(title);
        if (box == 0)
            return false;
        sapienta::e2e::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box)});
        close();
        if (!sapienta::e2e::waitForWindowGone(title))
            return false;
        sapienta::e2e::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_window)});
        return true;
    }

    // Titles set since the window got the keyboard.
    int titles() { return rawTitles() - m_base; }

    QString title()
    {
        if (onWayland()) {
            readLog();
            return m_title;
        }
        return sapienta::e2e::xdotool({QStringLiteral("getwindowname"), QString::number(m_window)});
    }

    QByteArray savedBytes() const
    {
        QFile f(QDir(m_dir.path()).filePath(QStringLiteral("Sapienta.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Waits until the saved-passages file has grown by at least `bytes` past
    // `before`; returns all it has past `before`.
    QByteArray waitForSaves(qsizetype before, qsizetype bytes, int timeoutMs = 5000)
    {
        waitFor([&] { return savedBytes().size() >= before + bytes; }, timeoutMs);
        return savedBytes().mid(before);
    }

private:
    QString log() const { return QDir(m_dir.path()).filePath(QStringLiteral("wayland.log")); }

    bool findWindow()
    {
        const bool found = waitFor([&] {
            const QString ids = sapienta::e2e::xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                        QStringLiteral("--pid"), QString::number(m_proc.processId())});
            m_window = ids.isEmpty() ? 0 : static_cast<xcb_window_t>(ids.split(QLatin1Char('\n')).last().toULong());
            return m_window != 0 || !running();
        }, 15000);
        if (!found || m_window == 0)
            return false;
        m_netWmName = sapienta::e2e::internAtom(m_c, "_NET_WM_NAME");
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, m_window, XCB_CW_EVENT_MASK, &mask);
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        sapienta::e2e::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_window)});
        return true;
    }

    int rawTitles()
    {
        if (onWayland()) {
            readLog();
            return m_titles;
        }
        // A round trip first: its reply comes after every event the server
        // has queued for this connection so far.
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        while (xcb_generic_event_t *ev = xcb_poll_for_event(m_c)) {
            if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
                && reinterpret_cast<xcb_property_notify_event_t *>(ev)->atom == m_netWmName)
                ++m_titles;
            free(ev);
        }
        return m_titles;
    }

    // Reads the new lines of the client's protocol log: keyboard focus, the
    // layout group weston reports, and every title the client sets.
    void readLog()
    {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_logRead))
            return;
        const QByteArray chunk = f.readAll();
        const qsizetype end = chunk.lastIndexOf('\n');
        if (end < 0)
            return;
        m_logRead += end + 1;
        for (const QByteArray &line : chunk.left(end).split('\n')) {
            static const QByteArray setTitle(".set_title(\"");
            if (const qsizetype at = line.indexOf(setTitle); at >= 0 && line.contains("xdg_toplevel@")) {
                const qsizetype from = at + setTitle.size();
                m_title = QString::fromUtf8(line.mid(from, line.lastIndexOf("\")") - from));
                ++m_titles;
            } else if (line.contains(" wl_keyboard@") && line.contains(".enter(")) {
                m_focused = true;
            } else if (line.contains(" wl_keyboard@") && line.contains(".leave(")) {
                m_focused = false;
            } else if (line.contains(" wl_keyboard@") && line.contains(".modifiers(")) {
                // modifiers(serial, depressed, latched, locked, group)
                const QByteArray args = line.mid(line.indexOf('(') + 1).chopped(1);
                m_group = args.split(',').value(4).trimmed().toInt();
            }
        }
    }

    QTemporaryDir m_dir;
    QProcess m_proc;
    xcb_connection_t *m_c;
    xcb_window_t m_window = 0;
    xcb_atom_t m_netWmName = 0;
    qint64 m_logRead = 0;
    bool m_focused = false;
    int m_group = 0;
    int m_titles = 0;
    int m_base = 0;
    QString m_title;
};

void setLayout(const QString &layout, const QString &variant)
{
    QStringList args{QStringLiteral("-layout"), layout};
    if (!variant.isEmpty())
        args << QStringLiteral("-variant") << variant;
    int code = -1;
    run(QStringLiteral("setxkbmap"), args, &code);
    QCOMPARE(code, 0);
}

} // namespace

class TestE2eLayouts : public QObject {
    Q_OBJECT
private slots:
    void lettersFollowTheLayout_data();
    void lettersFollowTheLayout();
};

void TestE2eLayouts::lettersFollowTheLayout_data()
{
    QTest::addColumn<QString>("layout");  // setxkbmap -layout
    QTest::addColumn<QString>("variant"); // setxkbmap -variant
    QTest::addColumn<int>("group");       // the group that is active
    // XKB keycodes of the keys marked S, Z, N, V, W and A (US: 39 52 57 55 25 38)
    QTest::addColumn<int>("s");
    QTest::addColumn<int>("z");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("v");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("a");

    QTest::newRow("us") << "us" << "" << 0 << 39 << 52 << 57 << 55 << 25 << 38;
    QTest::newRow("de QWERTZ") << "de" << "" << 0 << 39 << 29 << 57 << 55 << 25 << 38;
    QTest::newRow("fr AZERTY") << "fr" << "" << 0 << 39 << 25 << 57 << 55 << 52 << 24;
    QTest::newRow("us(dvorak)") << "us" << "dvorak" << 0 << 47 << 61 << 46 << 60 << 59 << 38;
    // Without Latin letters the physical key decides, as in the US layout.
    QTest::newRow("ru") << "ru" << "" << 0 << 39 << 52 << 57 << 55 << 25 << 38;
    QTest::newRow("us,ru with ru active") << "us,ru" << "" << 1 << 39 << 52 << 57 << 55 << 25 << 38;
    QTest::newRow("gr") << "gr" << "" << 0 << 39 << 52 << 57 << 55 << 25 << 38;
    QTest::newRow("ua") << "ua" << "" << 0 << 39 << 52 << 57 << 55 << 25 << 38;
    // Keys that type a vowel sign or another mark (Hindi \u0947 on S, Tamil
    // \u0BC6 on Z, Thai sara uee on N, Myanmar \u103B on S, Khmer \u17B6 on A)
    // are letter keys of the layout like the rest.
    QTest::newRow("in(deva)") << "in" << "deva" << 0 << 39 << 52 << 57 << 55 << 25 << 38;
    QTest::newRow("in(tam)") << "in" << "tam" << 0 << 39 << 52 << 57 << 55 << 25 << 38;
    QTest::newRow("th") << "th" << "" << 0 << 39 << 52 << 57 << 55 << 25 << 38;
    QTest::newRow("mm") << "mm" << "" << 0 << 39 << 52 << 57 << 55 << 25 << 38;
    QTest::newRow("kh") << "kh" << "" << 0 << 39 << 52 << 57 << 55 << 25 << 38;
}

void TestE2eLayouts::lettersFollowTheLayout()
{
    QFETCH(QString, layout);
    QFETCH(QString, variant);
    QFETCH(int, group);
    QFETCH(int, s);
    QFETCH(int, z);
    QFETCH(int, n);
    QFETCH(int, v);
    QFETCH(int, w);
    QFETCH(int, a);
    auto key = [](int code) { return static_cast<std::uint8_t>(code); };

    setLayout(layout, variant);
    Keyboard keyboard;
    // Through group 0, so that a compositor that has just reloaded the
    // keymap (at group 0) hears of the change even when the server's group
    // was already this one.
    keyboard.lockGroup(0);
    keyboard.lockGroup(group);
    QCOMPARE(keyboard.lockedGroup(), group);

    App app;
    QVERIFY(app.start(group));

    // Every save is checked twice: as it comes, and at the end in the whole
    // file, where a save too many shows even if it came late.
    QByteArray file;
    // Presses the keys, then S; returns what they saved, once it is as much
    // as `expected`.
    auto thenSave = [&](const std::function<void()> &keys, const QByteArray &expected) {
        const qsizetype before = app.savedBytes().size();
        keys();
        keyboard.press(key(s));
        file += expected;
        return app.waitForSaves(before, expected.size());
    };
    auto draw = [&] {
        const int titles = app.titles();
        keyboard.press(key(n));
        return waitFor([&] { return app.titles() > titles; }) ? drawnIndex(app.title()) : 0;
    };

    // N draws, S saves the passage shown.
    const int first = draw();
    QVERIFY2(first != 0, qPrintable(app.title()));
    QCOMPARE(thenSave([] {}, entryFor(first)), entryFor(first));
    // W does nothing: S still saves the same passage.
    QCOMPARE(thenSave([&] { keyboard.press(key(w)); }, entryFor(first)), entryFor(first));

    // Another passage, so that Previous can be told from it.
    // A draw that lands on the passage shown sets no title: another try.
    int second = first;
    for (int tries = 0; second == first && tries < 4; ++tries) {
        const int drawn = draw();
        second = drawn != 0 ? drawn : drawnIndex(app.title());
    }
    QVERIFY2(second != first && second != 0, qPrintable(app.title()));
    const QByteArray twice = entryFor(second) + entryFor(second);
    // Alt, then S and Enter: "&Save" through the menu bar. (Ahead of Alt+S:
    // sent within a few milliseconds after Alt+S, faster than anyone types,
    // these keys make Qt's menu bar save once more in Latin layouts.)
    QCOMPARE(thenSave([&] {
                 keyboard.press(Keyboard::kAlt);
                 keyboard.press(key(s));
                 keyboard.press(Keyboard::kReturn);
             }, twice),
             twice);
    // Alt+S runs the menu's "&Save".
    QCOMPARE(thenSave([&] { keyboard.press(key(s), true); }, twice), twice);
    // Alt+V runs "Pre&vious", where V alone would draw.
    QCOMPARE(thenSave([&] { keyboard.press(key(v), true); }, entryFor(first)), entryFor(first));
    // Alt+A opens "&About", and Enter closes it; had Alt+A done nothing,
    // Enter would have drawn another passage than the one S then saves.
    QCOMPARE(thenSave([&] {
                 keyboard.press(key(a), true);
                 QVERIFY(app.closeAbout([&] { keyboard.press(Keyboard::kReturn); }));
             }, entryFor(first)),
             entryFor(first));

    // Z spins: a title for each of its 153 draws (a draw equal to the one
    // before sets none), and the S pressed after it waits for its end and
    // saves the last draw's passage. The program sends its last titles when
    // it next waits for events, which may come after the save.
    const int beforeSpin = app.titles();
    keyboard.press(key(z));
    keyboard.press(key(s));
    // The whole file: every save above, then the last draw's passage.
    QVERIFY2(waitFor([&] {
                 const int last = drawnIndex(app.title());
                 return last != 0 && app.savedBytes() == file + entryFor(last);
             }, 30000),
             qPrintable(app.title()));
    const int spun = app.titles() - beforeSpin;
    QVERIFY2(spun > 140 && spun <= 153, qPrintable(QString::number(spun)));
    QVERIFY(app.running());
}

// No GUI of its own: the test talks to the X server through xcb.
QTEST_GUILESS_MAIN(TestE2eLayouts)
#include "tst_e2e_layouts.moc"
