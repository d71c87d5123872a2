// What a desktop sees of the window: the icon sizes a dock or Alt-Tab can pick
// from (_NET_WM_ICON, read with xprop) a moment after it shows, decoded
// without Qt's image-format plugins, and the end of the launch feedback that
// StartupNotify=true in the menu entry promises (the "remove" message).
#include "xapp.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using sapienta::e2e::XApp;
using sapienta::e2e::internAtom;

class TestE2eDesktop : public QObject {
    Q_OBJECT
private slots:
    void windowIconCarriesEverySize();
    void startupNotificationCompletes();
};

void TestE2eDesktop::windowIconCarriesEverySize()
{
    XApp app;
    QVERIFY(app.start());
    // The window maps with its 32 x 32 icon and gains the other sizes once it
    // has painted: read the property until they are there, for a while.
    const QList<int> expected{16, 22, 24, 32, 48, 64, 128, 256};
    const QRegularExpression size(QStringLiteral(R"(Icon \((\d+) x (\d+)\))"));
    QList<int> sizes;
    QElapsedTimer t;
    t.start();
    do {
        // xprop cuts long properties short unless told otherwise.
        const QString icon = sapienta::e2e::run(QStringLiteral("xprop"),
                                                {QStringLiteral("-len"), QStringLiteral("100000000"),
                                                 QStringLiteral("-id"), QString::number(app.window()),
                                                 QStringLiteral("_NET_WM_ICON")});
        sizes.clear();
        for (auto it = size.globalMatch(icon); it.hasNext();) {
            const auto m = it.next();
            QCOMPARE(m.captured(1), m.captured(2));
            sizes << m.captured(1).toInt();
        }
        std::sort(sizes.begin(), sizes.end());
        if (sizes == expected)
            break;
        QThread::msleep(20);
    } while (t.elapsed() < 5000);
    QCOMPARE(sizes, expected);
    // Every size came from the program's PNG files, which Qt reads itself:
    // no image-format plugin was loaded for them, or for anything else the
    // window shows.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(app.pid()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt6Gui"));
    QVERIFY2(!mapped.contains("/imageformats/"), "an image-format plugin is loaded");
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eDesktop::startupNotificationCompletes()
{
    // A launcher sets DESKTOP_STARTUP_ID and shows feedback until the program
    // broadcasts "remove: ID=..." on the root window (startup-notification spec).
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(c));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    free(xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask)));
    const xcb_atom_t begin = internAtom(c, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(c, "_NET_STARTUP_INFO");

    const QByteArray id = "sapienta-e2e-" + QByteArray::number(QCoreApplication::applicationPid()) + "_TIME0";
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QString::fromLatin1(id));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(XApp::exe(), {});
    QVERIFY(p.waitForStarted());

    // The message comes in 20-byte pieces: one _NET_STARTUP_INFO_BEGIN, then
    // _NET_STARTUP_INFO until a NUL ends it.
    QByteArray message;
    bool complete = false;
    QElapsedTimer t;
    t.start();
    while (!complete && t.elapsed() < 15000) {
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            QThread::msleep(10);
            continue;
        }
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
            if (m->type == begin)
                message.clear();
            if (m->type == begin || m->type == more) {
                const char *data = reinterpret_cast<const char *>(m->data.data8);
                const QByteArray piece(data, static_cast<qsizetype>(strnlen(data, 20)));
                message += piece;
                complete = piece.size() < 20;
            }
        }
        free(e);
    }
    xcb_disconnect(c);
    p.kill();
    p.waitForFinished();
    QVERIFY2(complete, qPrintable("no complete startup message, got: " + QString::fromLatin1(message)));
    QVERIFY2(message.startsWith("remove:") && message.contains("ID=" + id),
             qPrintable(QString::fromLatin1(message)));
}

QTEST_MAIN(TestE2eDesktop)
#include "tst_e2e_desktop.moc"
