// Copy Passage in a real window: the passage's menu opened by a right click,
// the Menu key and Shift+F10, its item chosen by the mouse or by Return, and
// what a paste then gets in a real GTK program (gtk-paste.py): on X11, and as
// a native Wayland client under weston, mutter and KWin nested in the test's
// Xvfb; xclip reads the X11 primary selection.
#include "reliability.h"
#include "waylandclient.h"
#include "weston.h"

#include <QTest>

#include <xcb/xcb.h>

#include <cstring>
#include <optional>
#include <memory>

using namespace sapienta::e2e;
using sapienta::XcbReply;

namespace {

// Where the item lies from the point the menu opened at: a menu opened by
// the mouse has its top left corner under the pointer.
constexpr int kItemX = 30;
constexpr int kItemY = 11;
// The label's width on screen, in pixels: the window's, 1067 at its design
// size; a whole black screen is wider.
constexpr std::pair<int, int> kLabelRun{1000, 1100};
// How far below the menu bar a right click lands: on the label (635 pixels
// high at the design size), under the text of most passages.
constexpr int kLabelDepth = 560;

// The passage as a paste gets it: citation, an empty line, the text; LF
// breaks, UTF-8, the no-break space as C2 A0, no line break at the end.
QByteArray pasted(const sapienta::Passage &p)
{
    return (QString::fromStdU16String(std::u16string(p.citation)) + QStringLiteral("\n\n")
            + QString::fromStdU16String(std::u16string(p.text)))
        .toUtf8();
}

// A command's standard output as bytes, whole.
QByteArray output(const QString &program, const QStringList &args, int *status = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

// What a GTK 3 program pastes, on the given GDK backend ("x11", "wayland");
// `offered` gets the clipboard's targets as GTK saw them, space-separated.
QByteArray gtkPaste(const QString &backend, QString *offered)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GDK_BACKEND"), backend);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(SAPIENTA_GTK_PASTE)});
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    static const QRegularExpression targets(QStringLiteral("^targets: (.*)$"), QRegularExpression::MultilineOption);
    *offered = targets.match(err).captured(1);
    return p.readAllStandardOutput();
}

// Reads `read()` until it returns `wanted` or the time is up; returns the last reading.
QByteArray waitForPaste(const std::function<QByteArray()> &read, const QByteArray &wanted, int timeoutMs = 5000)
{
    return pollUntil(read, [&](const QByteArray &now) { return now == wanted; }, timeoutMs);
}

// The program on one window system, as the test drives it.
class Session {
public:
    virtual ~Session() = default;
    virtual bool start() = 0;
    virtual QString title() const = 0;
    virtual void key(const QString &keysym) = 0;
    // A right click on the passage, below its text; true once the menu is up.
    virtual bool rightClickOnPassage() = 0;
    // True once the menu opened from the keyboard is up.
    virtual bool waitForKeyboardMenu() = 0;
    // The key or keys (\"Menu\", \"shift+F10\") that open the menu; true once it is up.
    virtual bool openMenuByKey(const QString &keys)
    {
        key(keys);
        return waitForKeyboardMenu();
    }
    // Chooses the item of a menu opened by the mouse: a left click on it,
    // as it opened under the pointer.
    virtual void clickTheItem()
    {
        xdotool({QStringLiteral("mousemove_relative"), QString::number(kItemX), QString::number(kItemY),
                 QStringLiteral("click"), QStringLiteral("1")});
    }
    virtual bool waitForMenuGone() = 0;
    // What a GTK program pastes from the clipboard.
    virtual QByteArray clipboard() const = 0;
    // The forms the clipboard was offered in at the last paste.
    virtual QStringList offered() const = 0;
    // Empty where the window system has no primary selection.
    virtual QByteArray primary() const { return {}; }
    virtual bool hasPrimary() const { return false; }
    virtual int waitForExit(int timeoutMs) = 0;
    virtual bool running() const = 0;
    // What the window system saw of the program lately, for a failure.
    virtual QString diagnostics() const { return {}; }

    // Draws with N; returns the new title, the old one if N drew nothing. A
    // draw lands on the passage already shown once in 568 times, which
    // leaves the title as it was: then one more N tells it from a lost key.
    QString drawWithN()
    {
        const QString before = title();
        for (int attempt = 0; attempt < 2; ++attempt) {
            key(QStringLiteral("n"));
            const QString now = pollUntil([this] { return title(); }, [&](const QString &t) { return t != before; }, 5000);
            if (now != before)
                return now;
        }
        return before;
    }

    // Draws with N until the passage shown is in the given size; returns its
    // number, or 0 if none came within 80 draws (about 1 in 6 is 24 points).
    int drawUntil(int points)
    {
        for (int i = 0; i < 80; ++i) {
            const QString now = drawWithN();
            const int index = drawnIndex(now);
            if (index == 0)
                return 0;
            if (sapienta::lookupPassage(static_cast<std::int16_t>(index)).fontSize == points)
                return index;
        }
        return 0;
    }
};

class X11Session final : public Session {
public:
    bool start() override { return m_app.start(); }
    QString title() const override { return m_app.title(); }
    void key(const QString &keysym) override { m_app.key(keysym); }
    bool rightClickOnPassage() override
    {
        const QRect g = m_app.geometry();
        xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(m_app.window()),
                 QString::number(g.width() / 2), QString::number(g.height() - 60), QStringLiteral("click"),
                 QStringLiteral("3")});
        return m_app.waitForPopup();
    }
    bool waitForKeyboardMenu() override { return m_app.waitForPopup(); }
    bool waitForMenuGone() override
    {
        return pollUntil([this] { return m_app.otherWindows(); }, [](int n) { return n == 0; }, 5000) == 0;
    }
    QByteArray clipboard() const override { return gtkPaste(QStringLiteral("x11"), &m_offered); }
    QStringList offered() const override { return m_offered.split(QLatin1Char(' '), Qt::SkipEmptyParts); }
    QByteArray primary() const override { return xclip(QStringLiteral("primary")); }
    bool hasPrimary() const override { return true; }
    int waitForExit(int timeoutMs) override { return m_app.waitForExit(timeoutMs); }
    bool running() const override { return m_app.running(); }

    static QByteArray xclip(const QString &selection)
    {
        return output(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), selection,
                                                QStringLiteral("-target"), QStringLiteral("UTF8_STRING")});
    }

private:
    XApp m_app;
    mutable QString m_offered;
};

// A point on the passage's label, found on the screen. The label is black,
// white on black as it starts, and as wide as the window: rows of the screen
// black for about that width are the label's, between the lines of its text
// and below it; the lowest is under the text. On a desktop as black as the
// label (KWin's), the menu bar shows where the window is instead: rows one
// light color for the window's width between its captions.
std::optional<QPoint> passageOnScreen(const QImage &screen)
{
    QRect label;
    std::optional<QPoint> belowMenuBar;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        int start = 0;
        for (int x = 1; x <= screen.width(); ++x) {
            if (x < screen.width() && row[x] == row[start])
                continue;
            const int run = x - start;
            if (run >= kLabelRun.first && run <= kLabelRun.second) {
                if (row[start] == qRgb(0, 0, 0))
                    label |= QRect(start, y, run, 1);
                else if (qGray(row[start]) > 128 && y + kLabelDepth < screen.height())
                    belowMenuBar = QPoint(start + run / 2, y + kLabelDepth);
            }
            start = x;
        }
    }
    if (!label.isEmpty())
        return QPoint(label.center().x(), label.bottom() - 5);
    return belowMenuBar;
}

class WaylandSession final : public Session {
public:
    bool start() override
    {
        // The pointer off where the window may open: one that is over it
        // as it maps may not reach it in weston until it leaves again.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("2"), QStringLiteral("300")});
        return m_app.start();
    }
    QString title() const override { return m_app.title(); }
    void key(const QString &keysym) override { WaylandClientApp::keys({keysym}); }
    bool rightClickOnPassage() override
    {
        // The compositor places the window where it likes, and shows it a
        // moment after it has the keyboard (KWin fades it in).
        const std::optional<QPoint> found = pollUntil([] { return passageOnScreen(stillScreen()); },
                                                      [](const std::optional<QPoint> &p) { return p.has_value(); }, 5000);
        if (!found) {
            m_note = QStringLiteral("no window found on the screen");
            return false;
        }
        const QPoint at = *found;
        m_note = QStringLiteral("clicked at %1,%2").arg(at.x()).arg(at.y());
        m_menus = m_app.count(WaylandClientApp::kPopupMade);
        // The click once the program has the pointer: the compositor's
        // pointer follows the X server's only as its events come in.
        bool arrived = false;
        for (int attempt = 0; attempt < 4 && !arrived; ++attempt) {
            const int before = m_app.count(WaylandClientApp::kPointerMoved);
            xdotool({QStringLiteral("mousemove"), QString::number(at.x() + attempt * 7), QString::number(at.y())});
            arrived = pollUntil([this] { return m_app.count(WaylandClientApp::kPointerMoved); },
                                [&](int n) { return n > before; }, 1000)
                > before;
        }
        m_note += arrived ? QStringLiteral(", the pointer arrived") : QStringLiteral(", the pointer never arrived");
        if (!arrived)
            return false;
        // Held until the menu is up and a moment longer, as a hand holds it:
        // the compositor grants a menu only for the latest input event, and
        // mutter closes one whose button comes up within a few milliseconds
        // of its showing (before it has found the pointer over it).
        xdotool({QStringLiteral("mousedown"), QStringLiteral("3")});
        const bool asked = waitForKeyboardMenu();
        QThread::msleep(100);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("3")});
        return asked;
    }
    // A menu the program has shown since the last count.
    bool waitForKeyboardMenu() override { return m_app.waitForPopupShown(m_menus); }
    // Held down until the menu is up, as a hand holds a key: the compositor
    // grants a menu only for the latest key event, and xdotool's release, a
    // few milliseconds after the press, could come first.
    bool openMenuByKey(const QString &keys) override
    {
        m_menus = m_app.count(WaylandClientApp::kPopupMade);
        const QStringList held = keys.split(QLatin1Char('+'));
        QStringList reversed(held.rbegin(), held.rend());
        xdotool(QStringList{QStringLiteral("keydown"), QStringLiteral("--clearmodifiers"), keys});
        const bool up = waitForKeyboardMenu();
        xdotool(QStringList{QStringLiteral("keyup"), reversed.join(QLatin1Char('+'))});
        return up;
    }
    QString diagnostics() const override
    {
        QStringList events;
        for (const QString &line : m_app.log().split(QLatin1Char('\n')))
            if (line.contains(QLatin1String(".key(")) || line.contains(QLatin1String("popup"))
                || line.contains(QLatin1String("set_selection")) || line.contains(QLatin1String(".button("))
                || line.contains(QLatin1String("wl_keyboard@")) || line.contains(QLatin1String("set_title")))
                events << line;
        return m_note + QLatin1Char('\n') + m_offered + QLatin1Char('\n')
            + events.mid(events.size() - 40).join(QLatin1Char('\n'));
    }
    bool waitForMenuGone() override
    {
        return pollUntil([this] { return m_app.count(WaylandClientApp::kPopupGone); },
                         [this](int n) { return n >= m_app.count(WaylandClientApp::kPopupMade); }, 5000)
            >= m_app.count(WaylandClientApp::kPopupMade);
    }
    QByteArray clipboard() const override
    {
        // The GTK program learns of the clipboard through a window of its
        // own, which takes the keyboard for a moment; the compositor hands it
        // back to the program once that window is gone.
        const int before = m_app.count(WaylandClientApp::kKeyboardEnter);
        const QByteArray text = gtkPaste(QStringLiteral("wayland"), &m_offered);
        pollUntil([this] { return m_app.count(WaylandClientApp::kKeyboardEnter); },
                  [&](int n) { return n > before; }, 5000);
        // mutter drops a key that comes within a few milliseconds of that.
        QThread::msleep(100);
        return text;
    }
    QStringList offered() const override { return m_offered.split(QLatin1Char(' '), Qt::SkipEmptyParts); }
    int waitForExit(int timeoutMs) override { return m_app.waitForExit(timeoutMs); }
    bool running() const override { return m_app.running(); }

private:
    WaylandClientApp m_app;
    int m_menus = 0;
    QString m_note;
    mutable QString m_offered;
};

// A clipboard manager as the freedesktop protocol has it, with the one
// request a program makes of it when it ends: SAVE_TARGETS. Asked, it takes
// the clipboard's text from the program, keeps it and says that it is done.
class ClipboardManager {
public:
    ClipboardManager() : m_c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        m_manager = internAtom(m_c, "CLIPBOARD_MANAGER");
        m_saveTargets = internAtom(m_c, "SAVE_TARGETS");
        m_clipboard = internAtom(m_c, "CLIPBOARD");
        m_utf8 = internAtom(m_c, "UTF8_STRING");
        m_kept = internAtom(m_c, "KEPT_BY_THE_TEST");
        xcb_set_selection_owner(m_c, m_window, m_manager, XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }
    ~ClipboardManager() { xcb_disconnect(m_c); }

    bool owns()
    {
        const XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_manager), nullptr));
        return owner && owner->owner == m_window;
    }
    int saveRequests() const { return m_requests; }
    // What it took from the program, once it has.
    const QByteArray &kept() const { return m_text; }

    // Handles what came, for `ms` or until `done` holds.
    void serve(int ms, const std::function<bool()> &done)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms && !done()) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                handle(event);
                std::free(event);
            }
            QThread::msleep(5);
        }
    }

private:
    void handle(const xcb_generic_event_t *event)
    {
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST: {
            const auto *r = reinterpret_cast<const xcb_selection_request_event_t *>(event);
            if (r->selection != m_manager || r->target != m_saveTargets)
                return;
            ++m_requests;
            m_requestor = r->requestor;
            m_property = r->property;
            // The text, from whoever owns the clipboard: the program.
            xcb_convert_selection(m_c, m_window, m_clipboard, m_utf8, m_kept, XCB_CURRENT_TIME);
            xcb_flush(m_c);
            return;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto *n = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
            if (n->selection != m_clipboard || n->property == XCB_NONE || m_requestor == XCB_NONE)
                return;
            const XcbReply<xcb_get_property_reply_t> value(xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 1, m_window, m_kept, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr));
            if (value)
                m_text = QByteArray(static_cast<const char *>(xcb_get_property_value(value.get())),
                                    xcb_get_property_value_length(value.get()));
            // Saved: a side effect's answer, an empty property and the notice.
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_requestor, m_property, XCB_ATOM_NONE, 32, 0, nullptr);
            xcb_selection_notify_event_t done;
            std::memset(&done, 0, sizeof done);
            done.response_type = XCB_SELECTION_NOTIFY;
            done.requestor = m_requestor;
            done.selection = m_manager;
            done.target = m_saveTargets;
            done.property = m_property;
            xcb_send_event(m_c, 0, m_requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&done));
            xcb_flush(m_c);
            m_requestor = XCB_NONE;
            return;
        }
        default:
            return;
        }
    }

    xcb_connection_t *m_c;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_manager, m_saveTargets, m_clipboard, m_utf8, m_kept;
    xcb_window_t m_requestor = XCB_NONE;
    xcb_atom_t m_property = XCB_NONE;
    int m_requests = 0;
    QByteArray m_text;
};

std::unique_ptr<Session> newSession()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return std::make_unique<WaylandSession>();
    return std::make_unique<X11Session>();
}

} // namespace

class TestE2eCopy : public QObject {
    Q_OBJECT
private slots:
    void copiesThePassageAsShown_data();
    void copiesThePassageAsShown();
    void theMenuOpenedAndClosedAgainAndAgainKeepsTheProgram();
    void aBlankLabelCopiesNothing();
    void aClipboardManagerKeepsTheCopy_data();
    void aClipboardManagerKeepsTheCopy();
};

void TestE2eCopy::copiesThePassageAsShown_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("how");
    for (int points : {36, 24})
        for (const char *how : {"right click", "Menu", "shift+F10"})
            QTest::addRow("%d points, %s", points, how) << points << QString::fromLatin1(how);
}

void TestE2eCopy::copiesThePassageAsShown()
{
    QFETCH(int, points);
    QFETCH(QString, how);
    const std::unique_ptr<Session> s = newSession();
    QVERIFY2(s->start(), "the window did not come up");
    const int index = s->drawUntil(points);
    QVERIFY2(index != 0, qPrintable(QStringLiteral("no %1-point passage drawn").arg(points)));
    const QString title = s->title();

    // What the window system saw of the program, printed whole where a step fails.
    auto check = [&](bool ok, const QString &what) {
        if (!ok)
            qInfo().noquote() << s->diagnostics();
        return ok ? QString() : what;
    };
#define CHECK(ok, what)                                                                                      \
    do {                                                                                                     \
        const QString failed = check(ok, what);                                                              \
        if (!failed.isEmpty())                                                                               \
            QFAIL(qPrintable(failed));                                                                       \
    } while (false)

    if (how == QLatin1String("right click")) {
        CHECK(s->rightClickOnPassage(), QStringLiteral("a right click opened no menu"));
        s->clickTheItem();
    } else {
        CHECK(s->openMenuByKey(how), how + QStringLiteral(" opened no menu"));
        s->key(QStringLiteral("Return")); // the item is chosen as the menu opens
    }
    QVERIFY2(s->waitForMenuGone(), "the menu stayed open");

    const QByteArray wanted = pasted(sapienta::lookupPassage(static_cast<std::int16_t>(index)));
    const QByteArray got = waitForPaste([&] { return s->clipboard(); }, wanted);
    CHECK(got == wanted, QStringLiteral("pasted \"%1\", not \"%2\"")
                             .arg(QString::fromUtf8(got.left(40)), QString::fromUtf8(wanted.left(40))));
    // Under the names GTK, Qt and X11 programs ask for.
    for (const char *form : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"})
        QVERIFY2(s->offered().contains(QLatin1String(form)),
                 qPrintable(QStringLiteral("not offered as %1: %2").arg(QLatin1String(form), s->offered().join(u' '))));
    if (s->hasPrimary())
        QCOMPARE(waitForPaste([&] { return s->primary(); }, wanted), wanted);
    // Nothing drawn; the keys are the window's again: N draws, Esc ends.
    QCOMPARE(s->title(), title);
    CHECK(s->drawWithN() != title, QStringLiteral("N drew nothing"));
#undef CHECK
    s->key(QStringLiteral("Escape"));
    QCOMPARE(s->waitForExit(10000), 0);
}

// The passage's menu opened and closed many times in a row, as a user
// browsing menus does: the program stays up and its keys stay its own. Qt 6.4
// destroyed a closed menu's window on Wayland while its frame callback could
// still come, and the program died of it now and then (a SIGSEGV in Qt's
// Wayland event thread).
void TestE2eCopy::theMenuOpenedAndClosedAgainAndAgainKeepsTheProgram()
{
    const std::unique_ptr<Session> s = newSession();
    QVERIFY2(s->start(), "the window did not come up");
    const QString title = s->title();
    constexpr int kTimes = 60;
    for (int time = 1; time <= kTimes; ++time) {
        // A key that comes while the compositor hands the keyboard back from
        // the closed menu may go to nobody (mutter): then once more.
        const bool opened = s->openMenuByKey(QStringLiteral("Menu")) || s->openMenuByKey(QStringLiteral("Menu"));
        QVERIFY2(s->running(), qPrintable(QStringLiteral("time %1: the program ended").arg(time)));
        QVERIFY2(opened, qPrintable(QStringLiteral("time %1: no menu").arg(time)));
        s->key(QStringLiteral("Escape"));
        QVERIFY2(s->waitForMenuGone(), qPrintable(QStringLiteral("time %1: the menu stayed open").arg(time)));
        QTest::qWait(100);
        QVERIFY2(s->running(), qPrintable(QStringLiteral("time %1: the program ended").arg(time)));
    }
    QCOMPARE(s->title(), title);
    QVERIFY(s->drawWithN() != title);
    s->key(QStringLiteral("Escape"));
    QCOMPARE(s->waitForExit(10000), 0);
}

// Previous before any earlier passage shows a blank label: the item is
// there, disabled, and neither Return nor a click on it copies anything.
void TestE2eCopy::aBlankLabelCopiesNothing()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        QSKIP("on X11 alone: the text put on the clipboard before comes from xclip");
    QProcess owner; // holds "before" on both selections until someone takes them
    QProcess primaryOwner;
    for (auto [process, selection] : {std::pair{&owner, "clipboard"}, std::pair{&primaryOwner, "primary"}}) {
        process->start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QString::fromLatin1(selection), QStringLiteral("-i")});
        QVERIFY(process->waitForStarted());
        process->write("before");
        process->waitForBytesWritten();
        process->closeWriteChannel();
    }
    QCOMPARE(waitForPaste([] { return X11Session::xclip(QStringLiteral("clipboard")); }, "before"), QByteArray("before"));
    QCOMPARE(waitForPaste([] { return X11Session::xclip(QStringLiteral("primary")); }, "before"), QByteArray("before"));

    X11Session s;
    QVERIFY(s.start());
    s.key(QStringLiteral("BackSpace"));
    const QString title = s.title();
    s.key(QStringLiteral("Menu"));
    QVERIFY(s.waitForKeyboardMenu());
    s.key(QStringLiteral("Return"));
    s.key(QStringLiteral("Escape")); // the menu stays open over a disabled item
    QVERIFY(s.waitForMenuGone());
    QVERIFY(s.rightClickOnPassage());
    s.clickTheItem();
    s.key(QStringLiteral("Escape"));
    QVERIFY(s.waitForMenuGone());
    // Still running: each Esc closed the menu, not the window.
    s.key(QStringLiteral("n"));
    QVERIFY(pollUntil([&] { return s.title(); }, [&](const QString &t) { return t != title; }, 5000) != title);
    QCOMPARE(s.clipboard(), QByteArray("before"));
    QCOMPARE(s.primary(), QByteArray("before"));
    QCOMPARE(owner.state(), QProcess::Running);
    s.key(QStringLiteral("Escape"));
    QCOMPARE(s.waitForExit(10000), 0);
    owner.kill();
    primaryOwner.kill();
    owner.waitForFinished();
    primaryOwner.waitForFinished();
}

void TestE2eCopy::aClipboardManagerKeepsTheCopy_data()
{
    QTest::addColumn<bool>("copies");
    QTest::newRow("after a copy") << true;
    QTest::newRow("without a copy") << false;
}

// At the end the program gives its clipboard to the manager, as Qt programs
// do; one that copied nothing asks nothing of it.
void TestE2eCopy::aClipboardManagerKeepsTheCopy()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        QSKIP("on X11 alone: on Wayland the manager takes the text while the program runs");
    QFETCH(bool, copies);
    ClipboardManager manager;
    QVERIFY(manager.owns());
    X11Session s;
    QVERIFY(s.start());
    const int index = s.drawUntil(36);
    QVERIFY(index != 0);
    const QByteArray wanted = pasted(sapienta::lookupPassage(static_cast<std::int16_t>(index)));
    if (copies) {
        s.key(QStringLiteral("Menu"));
        QVERIFY(s.waitForKeyboardMenu());
        s.key(QStringLiteral("Return"));
        QCOMPARE(waitForPaste([&] { return s.clipboard(); }, wanted), wanted);
    }
    QElapsedTimer t;
    t.start();
    s.key(QStringLiteral("Escape"));
    int status = -1;
    manager.serve(10000, [&] {
        status = s.waitForExit(0);
        return status != -1;
    });
    qInfo("Esc to the end of the process: %lld ms", t.elapsed());
    QCOMPARE(status, 0);
    manager.serve(200, [] { return false; }); // anything still on its way
    QCOMPARE(manager.saveRequests(), copies ? 1 : 0);
    QCOMPARE(manager.kept(), copies ? wanted : QByteArray());
}

int main(int argc, char *argv[])
{
    useXcbForTheTest();
    QGuiApplication app(argc, argv);
    TestE2eCopy test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2e_copy.moc"
