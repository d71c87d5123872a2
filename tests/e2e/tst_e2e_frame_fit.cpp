// The window with the title bar of a window manager that tells the frame only
// once it has taken the window: KWin on X11 (with-kwin.sh --x11) sets
// _NET_FRAME_EXTENTS but does not answer a request for it before the window
// is shown. On a screen too short for the window as designed, the whole
// window, title bar included, stays on the screen, centred, at the golden
// ratio, and as big as the screen lets it be; the first picture it shows is
// the fitted one, also where the manager is busy when the program starts and
// takes it late. Three rows of the table run per screen (tests/e2e/CMakeLists.txt
// picks them by name): the X server's size and the Xft.dpi set before the
// manager started, with the manager quick, busy, and busy again once it has
// mapped the window.
#include "xapp.h"

#include <QElapsedTimer>
#include <QTest>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <poll.h>

using namespace sapienta::e2e;

namespace {

const double kGolden = (std::sqrt(5.0) + 1.0) / 2.0;

// The numbers of a window's CARDINAL property, in device pixels.
QList<int> cardinals(xcb_connection_t *c, xcb_window_t window, const char *name)
{
    QList<int> values;
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, internAtom(c, name), XCB_ATOM_CARDINAL, 0, 64), nullptr);
    if (r && r->format == 32) {
        const auto *v = static_cast<const quint32 *>(xcb_get_property_value(r));
        for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
            values << static_cast<int>(v[i]);
    }
    std::free(r);
    return values;
}

// The sizes the program's window has each time it paints, from its creation
// on: the window created at `createdSize` (its design size), its size from
// the X server's configure events, its paints from DAMAGE (with the manager
// not compositing, so that only the program's own drawing damages it). The
// program's tiny paints (a pixel or so, not its picture) are left out.
class PaintWatch {
    // The steps of holdUpAroundTheMap(), in order.
    enum class HoldUp { Off, Armed, ProgramStopped, ManagerStopped, ProgramResumed, Done };

public:
    explicit PaintWatch(QSize createdSize) : m_created(createdSize), m_c(xcb_connect(nullptr, nullptr))
    {
        m_damage = xcb_get_extension_data(m_c, &xcb_damage_id);
        std::free(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr));
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
    }
    ~PaintWatch()
    {
        stop();
        xcb_disconnect(m_c);
    }
    PaintWatch(const PaintWatch &) = delete;
    PaintWatch &operator=(const PaintWatch &) = delete;

    bool usable() const { return m_damage && m_damage->present; }

    // Before start(): holds up the program and then the manager (process
    // `manager`, itself busy while the program starts) as a busy machine
    // can. The program is stopped once it has asked for its window, before
    // the manager takes it, and takes in all the manager did at once, its
    // frame with the rest, 50 ms after the map; the manager, done with the
    // window 20 ms after the map, is stopped then for `managerMs`
    // milliseconds, so that it grants the program's resize to fit the frame
    // only after that.
    void holdUpAroundTheMap(pid_t manager, int managerMs)
    {
        m_manager = manager;
        m_managerStopMs = managerMs;
        m_holdUp = HoldUp::Armed;
    }

    // Watches on a thread of its own while the program starts, so that the
    // window is watched from the moment it is made.
    void start()
    {
        m_thread = std::thread([this] {
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            while (!m_stop) {
                ::poll(&fd, 1, m_holdUp == HoldUp::Off || m_holdUp == HoldUp::Done ? 50 : 5);
                while (xcb_generic_event_t *event = xcb_poll_for_event(m_c)) {
                    handle(event);
                    std::free(event);
                }
                holdUp();
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        // Nobody left stopped, however far the hold-up came.
        if (m_holdUp == HoldUp::ProgramStopped || m_holdUp == HoldUp::ManagerStopped)
            ::kill(m_program, SIGCONT);
        if (m_holdUp == HoldUp::ManagerStopped || m_holdUp == HoldUp::ProgramResumed)
            ::kill(m_manager, SIGCONT);
        m_holdUp = HoldUp::Done;
    }

    // While it watches: how many paints it has seen.
    int paintsSoFar() const { return m_paintCount; }
    // After stop().
    const QList<QSize> &paintedAt() const { return m_paints; }
    // Milliseconds from the map to the first paint, -1 where either is missing.
    qint64 firstPaintAfterMap() const { return m_firstPaintAfterMap; }
    // After stop(): the window's map, sizes and paints in order, with the
    // milliseconds since its creation, for a failure to show.
    QString story() const { return m_story.join(QLatin1String(", ")); }

private:
    // The hold-up's next step, once its time has come.
    void holdUp()
    {
        switch (m_holdUp) {
        case HoldUp::Off:
        case HoldUp::Done:
            return;
        case HoldUp::Armed:
            if (m_sinceCreated.isValid() && m_sinceCreated.elapsed() >= kProgramStopAfterCreationMs) {
                const QList<int> pid = cardinals(m_c, m_window, "_NET_WM_PID");
                if (pid.size() == 1 && pid[0] > 0 && ::kill(pid[0], SIGSTOP) == 0) {
                    m_program = pid[0];
                    step(HoldUp::ProgramStopped, "program stopped");
                } else {
                    step(HoldUp::Done, "program not stopped: no process");
                }
            }
            return;
        case HoldUp::ProgramStopped:
            if (m_mapped.isValid() && m_mapped.elapsed() >= kManagerStopAfterMapMs) {
                ::kill(m_manager, SIGSTOP);
                step(HoldUp::ManagerStopped, "manager stopped");
            }
            return;
        case HoldUp::ManagerStopped:
            if (m_mapped.elapsed() >= kProgramHeldAfterMapMs) {
                ::kill(m_program, SIGCONT);
                step(HoldUp::ProgramResumed, "program resumed");
            }
            return;
        case HoldUp::ProgramResumed:
            if (m_mapped.elapsed() >= kManagerStopAfterMapMs + m_managerStopMs) {
                ::kill(m_manager, SIGCONT);
                step(HoldUp::Done, "manager resumed");
            }
            return;
        }
    }

    void step(HoldUp next, const char *what)
    {
        m_holdUp = next;
        note(QLatin1String(what));
    }

    void note(const QString &what) { m_story << QStringLiteral("%1 ms %2").arg(m_sinceCreated.elapsed()).arg(what); }

    void handle(xcb_generic_event_t *event)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto *e = reinterpret_cast<xcb_create_notify_event_t *>(event);
            if (m_window || e->override_redirect || QSize(e->width, e->height) != m_created)
                return;
            m_window = e->window;
            m_size = m_created;
            m_sinceCreated.start();
            note(QStringLiteral("created %1x%2").arg(m_size.width()).arg(m_size.height()));
            const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_c, m_window, XCB_CW_EVENT_MASK, &mask);
            xcb_damage_create(m_c, xcb_generate_id(m_c), m_window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            xcb_flush(m_c);
        } else if (type == XCB_MAP_NOTIFY) {
            if (m_window && reinterpret_cast<xcb_map_notify_event_t *>(event)->window == m_window
                && !m_mapped.isValid()) {
                m_mapped.start();
                note(QStringLiteral("mapped"));
            }
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto *e = reinterpret_cast<xcb_configure_notify_event_t *>(event);
            if (m_window && e->window == m_window && QSize(e->width, e->height) != m_size) {
                m_size = QSize(e->width, e->height);
                note(QStringLiteral("%1x%2").arg(m_size.width()).arg(m_size.height()));
            }
        } else if (type == m_damage->first_event + XCB_DAMAGE_NOTIFY) {
            const auto *e = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            if (m_window && e->drawable == m_window && e->area.width >= 16 && e->area.height >= 16) {
                if (m_paints.isEmpty() && m_mapped.isValid())
                    m_firstPaintAfterMap = m_mapped.elapsed();
                m_paints << m_size;
                ++m_paintCount;
                note(QStringLiteral("painted %1x%2 of it").arg(e->area.width).arg(e->area.height));
            }
        }
    }

    QSize m_created;
    xcb_connection_t *m_c;
    const xcb_query_extension_reply_t *m_damage = nullptr;
    xcb_window_t m_window = XCB_NONE;
    QSize m_size;
    QList<QSize> m_paints;
    QStringList m_story;
    QElapsedTimer m_sinceCreated;
    QElapsedTimer m_mapped;
    static constexpr int kProgramStopAfterCreationMs = 100;
    static constexpr int kManagerStopAfterMapMs = 20;
    static constexpr int kProgramHeldAfterMapMs = 50;
    HoldUp m_holdUp = HoldUp::Off;
    pid_t m_program = 0;
    pid_t m_manager = 0;
    int m_managerStopMs = 0;
    qint64 m_firstPaintAfterMap = -1;
    std::atomic<int> m_paintCount{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestE2eFrameFit : public QObject {
    Q_OBJECT
private slots:
    void theWindowAndItsTitleBarFitTheScreen_data();
    void theWindowAndItsTitleBarFitTheScreen();
};

void TestE2eFrameFit::theWindowAndItsTitleBarFitTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("dpi"); // Xft.dpi, 0 where it is not set

    // How long the manager is stopped as the program starts (0: not at all),
    // as a busy machine delays it: it maps the window and tells the frame
    // only after that.
    QTest::addColumn<int>("managerBusyMs");
    // How long the manager is stopped again the moment it has mapped the
    // window (0: not at all), with the program held up while the manager
    // took it: the program learns the frame with the rest of what the
    // manager did, asks for its fitted size, and gets it only after that.
    QTest::addColumn<int>("managerBusyAtMapMs");

    const struct {
        const char *name;
        QSize screen;
        int dpi;
    } screens[] = {{"1280x600", {1280, 600}, 0},
                   {"1920x1080_dpi192", {1920, 1080}, 192},
                   {"3840x2160_dpi384", {3840, 2160}, 384}};
    for (const auto &s : screens) {
        QTest::newRow(s.name) << s.screen << s.dpi << 0 << 0;
        QTest::addRow("%s_busy", s.name) << s.screen << s.dpi << 400 << 0;
        QTest::addRow("%s_busy_at_map", s.name) << s.screen << s.dpi << 400 << 300;
    }
}

void TestE2eFrameFit::theWindowAndItsTitleBarFitTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(int, dpi);

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t *root = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    QVERIFY2(QSize(root->width_in_pixels, root->height_in_pixels) == screen,
             "run under with-xvfb.sh --size of this row");
    const QString resources = run(QStringLiteral("xrdb"), {QStringLiteral("-query")});
    QVERIFY2(dpi == 0 ? !resources.contains(QLatin1String("Xft.dpi"))
                      : resources.contains(QStringLiteral("Xft.dpi:\t%1").arg(dpi)),
             qPrintable(QStringLiteral("run under with-kwin.sh --x11 --dpi %1; the resources: %2").arg(dpi).arg(resources)));
    const QList<int> work = cardinals(c, root->root, "_NET_WORKAREA");
    const QRect area = work.size() >= 4 ? QRect(work[0], work[1], work[2], work[3])
                                        : QRect(QPoint(0, 0), screen);
    const double scale = dpi == 0 ? 1.0 : dpi / 96.0;

    QFETCH(int, managerBusyMs);
    QFETCH(int, managerBusyAtMapMs);
    const auto manager = static_cast<pid_t>(qEnvironmentVariableIntValue("SAPIENTA_WM_PID"));
    QVERIFY2(manager > 0, "no SAPIENTA_WM_PID (run under with-kwin.sh --x11)");
    PaintWatch paints(QSize(1067, 659) * scale);
    QVERIFY2(paints.usable(), "no DAMAGE extension");
    if (managerBusyAtMapMs > 0)
        paints.holdUpAroundTheMap(manager, managerBusyAtMapMs);
    paints.start();
    XApp app;
    QVERIFY(startWithManagerBusy(app, manager, managerBusyMs));
    // Settled: the frame the manager set once it took the window (which a
    // busy manager does late) has been fitted to.
    const auto window = static_cast<xcb_window_t>(app.window());
    const QList<int> extents = pollUntil([&] { return cardinals(c, window, "_NET_FRAME_EXTENTS"); },
                                         [](const QList<int> &v) { return v.size() == 4; }, 5000);
    QCOMPARE(extents.size(), 4);
    // The first paint waits for the fit (on a busy machine a while after the
    // map); then the picture settles.
    pollUntil([&] { return paints.paintsSoFar(); }, [](int n) { return n > 0; }, 5000);
    app.settle(300);
    paints.stop();
    const QRect client = app.geometry();
    const QRect frame = client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
    qInfo("screen %dx%d at Xft.dpi %d, work area %dx%d at %d,%d; window %dx%d at %d,%d, title bar %d; "
          "with its frame %dx%d at %d,%d",
          screen.width(), screen.height(), dpi, area.width(), area.height(), area.x(), area.y(), client.width(),
          client.height(), client.x(), client.y(), extents[2], frame.width(), frame.height(), frame.x(), frame.y());
    QVERIFY2(extents[2] > 0, "no title bar: the manager draws none");

    // All of it on the screen: title bar, menu, the bottom of the passage.
    QVERIFY2(area.contains(frame), "the window with its title bar runs off the screen");
    // Centred, to the rounding of the scale.
    const int slack = static_cast<int>(std::ceil(scale)) + 1;
    QVERIFY(std::abs((frame.left() - area.left()) - (area.right() - frame.right())) <= slack);
    QVERIFY(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= slack);
    // Golden ratio.
    QVERIFY2(std::abs(client.width() / kGolden - client.height()) <= 0.5 * scale + 0.5,
             qPrintable(QStringLiteral("%1x%2").arg(client.width()).arg(client.height())));
    // And no smaller than it must be: too short for the design window, it
    // takes the height the title bar leaves.
    const QSize design = QSize(1067, 659) * scale;
    QVERIFY(area.height() < design.height() + extents[2] + extents[3]);
    QVERIFY2(frame.height() >= area.height() - 2 * slack,
             qPrintable(QStringLiteral("%1 of %2 rows used").arg(frame.height()).arg(area.height())));

    // No jump: the first picture the window shows is the fitted one, though
    // the manager tells the frame only after it has shown the window.
    QVERIFY2(!paints.paintedAt().isEmpty(), "no paint seen");
    qInfo("first paint %lld ms after the map; the window: %s", paints.firstPaintAfterMap(), qPrintable(paints.story()));
    QVERIFY2(paints.paintedAt().first() == client.size(),
             qPrintable(QStringLiteral("first painted at %1x%2, fitted %3x%4")
                            .arg(paints.paintedAt().first().width()).arg(paints.paintedAt().first().height())
                            .arg(client.width()).arg(client.height())));

    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
    xcb_disconnect(c);
}

QTEST_MAIN(TestE2eFrameFit)
#include "tst_e2e_frame_fit.moc"
