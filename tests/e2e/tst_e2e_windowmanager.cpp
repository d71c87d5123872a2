// The program's end as the window manager sees it, under GNOME's own
// (with-mutter.sh --x11): started and ended with Esc over and over, the
// manager is still running at the end and still manages windows. A manager
// left changing a window that has gone dies of an X error.
#include "xapp.h"

#include <QFile>
#include <QTest>

#include <cstdlib>

using sapienta::e2e::XApp;

namespace {

// The window manager's own check window (_NET_SUPPORTING_WM_CHECK): it goes
// with the manager's connection.
xcb_window_t managerCheckWindow(xcb_connection_t *c)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t check = sapienta::e2e::internAtom(c, "_NET_SUPPORTING_WM_CHECK");
    xcb_get_property_reply_t *r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t w = XCB_NONE;
    if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
        w = *static_cast<xcb_window_t *>(xcb_get_property_value(r));
    std::free(r);
    if (w == XCB_NONE)
        return XCB_NONE;
    xcb_get_window_attributes_reply_t *a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const bool exists = a != nullptr;
    std::free(a);
    return exists ? w : XCB_NONE;
}

// Running, not a zombie: /proc's state letter.
bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(')');
    return end > 0 && line.size() > end + 2 && line.at(end + 2) != 'Z' && line.at(end + 2) != 'X';
}

} // namespace

class TestE2eWindowManager : public QObject {
    Q_OBJECT
private slots:
    void startAndEscLeaveTheManagerRunning();
};

void TestE2eWindowManager::startAndEscLeaveTheManagerRunning()
{
    const qint64 manager = qEnvironmentVariableIntValue("SAPIENTA_WM_PID");
    QVERIFY2(manager > 0, "no SAPIENTA_WM_PID (run under with-mutter.sh)");
    const int rounds = qEnvironmentVariableIsSet("SAPIENTA_WM_ROUNDS") ? qEnvironmentVariableIntValue("SAPIENTA_WM_ROUNDS") : 100;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    const xcb_window_t check = managerCheckWindow(c);
    QVERIFY2(check != XCB_NONE, "no window manager");

    QElapsedTimer t;
    t.start();
    for (int round = 1; round <= rounds; ++round) {
        XApp app;
        QVERIFY2(app.start(), qPrintable(QStringLiteral("round %1: no window").arg(round)));
        app.key(QStringLiteral("Escape"));
        QCOMPARE(app.waitForExit(), 0);
        QVERIFY2(processRuns(manager) && managerCheckWindow(c) == check,
                 qPrintable(QStringLiteral("the window manager has ended, after round %1").arg(round)));
    }
    qInfo("%d rounds of start and Esc in %lld ms", rounds, t.elapsed());
    // Still managing: a new window gets a frame and the keyboard, and Esc ends it.
    XApp last;
    QVERIFY(last.start());
    last.key(QStringLiteral("Escape"));
    QCOMPARE(last.waitForExit(), 0);
    QVERIFY(processRuns(manager) && managerCheckWindow(c) == check);
    xcb_disconnect(c);
}

QTEST_MAIN(TestE2eWindowManager)
#include "tst_e2e_windowmanager.moc"
