// The window on a Wayland desktop's screen, as the compositor itself has it:
// the program runs under whichever compositor the test is given
// (with-mutter.sh --wayland, with-kwin.sh) with its own protocol log
// (WAYLAND_DEBUG), and the log says what the compositor told it of the
// output (mode, scale, xdg-output size) and how big the window was made,
// its decoration included (the compositor's, or the title bar the program
// draws where the compositor draws none). The window must open fitted to the
// room the output has for windows, its mode over its scale less any panel,
// and the bounds the compositor gives a toplevel where it gives any; where
// that room holds the designed window, it is 1067x659.
#include "xapp.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace sapienta::e2e;

class TestE2eWaylandFit : public QObject {
    Q_OBJECT
private slots:
    void theWindowFitsTheOutput();
};

void TestE2eWaylandFit::theWindowFitsTheOutput()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"), "run under with-mutter.sh --wayland or with-kwin.sh");
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("wayland.log"));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    env.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    app.setProcessEnvironment(env);
    app.setWorkingDirectory(dir.path());
    app.setStandardErrorFile(logPath);
    app.start(XApp::exe(), {});
    QVERIFY(app.waitForStarted(10000));

    auto readLog = [&] {
        QFile f(logPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QString log;
    auto last = [&](const QString &pattern) { return lastMatch(log, pattern); };
    QRegularExpressionMatch mode, scaleEvent, logical, size, outer;
    auto parse = [&] {
        mode = last(QStringLiteral(R"(wl_output@\d+\.mode\(\d+, (\d+), (\d+), \d+\))"));
        scaleEvent = last(QStringLiteral(R"(wl_output@\d+\.scale\((\d+)\))"));
        logical = last(QStringLiteral(R"(zxdg_output_v1@\d+\.logical_size\((\d+), (\d+)\))"));
        size = last(QStringLiteral(R"(xdg_toplevel@\d+\.set_min_size\((\d+), (\d+)\))"));
        outer = last(QStringLiteral(R"(xdg_surface@\d+\.set_window_geometry\(-?\d+, -?\d+, (\d+), (\d+)\))"));
        return mode.hasMatch() && size.hasMatch() && outer.hasMatch();
    };
    // A panel the compositor keeps free (with-mutter.sh --panel), in device
    // pixels along the top.
    const int panel = qEnvironmentVariableIntValue("SAPIENTA_PANEL_HEIGHT");
    auto roomOf = [&] {
        const int scale = scaleEvent.hasMatch() ? scaleEvent.captured(1).toInt() : 1;
        return (QSize(mode.captured(1).toInt(), mode.captured(2).toInt()) - QSize(0, panel)) / scale;
    };
    // The window opens at its size: wait for its geometry, then for the log
    // to stay quiet for 500 ms (10 s at most).
    QElapsedTimer quiet, waited;
    quiet.start();
    waited.start();
    while (waited.elapsed() < 10000) {
        const QString now = readLog();
        if (now != log) {
            log = now;
            quiet.restart();
        } else if (parse() && quiet.elapsed() >= 500) {
            break;
        }
        QThread::msleep(30);
    }
    app.kill();
    app.waitForFinished(3000);
    QVERIFY(parse());
    const int scale = scaleEvent.hasMatch() ? scaleEvent.captured(1).toInt() : 1;
    const QSize room = roomOf();
    // A title bar: the compositor's where it draws one (KWin, asked through
    // xdg-decoration), else the program's own inside the window's surface
    // (mutter, weston), which is no part of the golden window.
    const bool serverSide = last(QStringLiteral(R"(zxdg_toplevel_decoration_v1@\d+\.configure\(2\))")).hasMatch();
    const QSize window(size.captured(1).toInt(), size.captured(2).toInt() - (serverSide ? 0 : kOwnTitleBarHeight));
    const QSize decorated(outer.captured(1).toInt(), outer.captured(2).toInt());
    qInfo("output mode %sx%s at scale %d (xdg-output %s): room %dx%d; window %dx%d, %dx%d with its decoration",
          qPrintable(mode.captured(1)), qPrintable(mode.captured(2)), scale,
          logical.hasMatch() ? qPrintable(logical.captured(1) + QLatin1Char('x') + logical.captured(2)) : "none",
          room.width(), room.height(), window.width(), window.height(), decorated.width(), decorated.height());

    QVERIFY2(decorated.width() <= room.width() && decorated.height() <= room.height(),
             "the window with its decoration is bigger than the output's room");
    // Never bigger on the way there either: a window resized under the
    // compositor after it opened is not always followed (mutter kept the
    // first size), so the first geometry must be the fitted one.
    auto geometries = QRegularExpression(QStringLiteral(
        R"(xdg_surface@\d+\.set_window_geometry\(-?\d+, -?\d+, (\d+), (\d+)\))")).globalMatch(log);
    while (geometries.hasNext()) {
        const QRegularExpressionMatch g = geometries.next();
        QCOMPARE(QSize(g.captured(1).toInt(), g.captured(2).toInt()), decorated);
    }
    // Within the bounds the compositor gives a toplevel, where it gives any
    // (xdg-shell 4: mutter, KWin): mutter's are in device pixels, as its
    // xdg-output size is.
    const QRegularExpressionMatch bounds =
        last(QStringLiteral(R"(xdg_toplevel@\d+\.configure_bounds\((\d+), (\d+)\))"));
    if (bounds.hasMatch() && bounds.captured(1).toInt() > 0) {
        const bool devicePixels = logical.hasMatch() && logical.captured(1) == mode.captured(1)
                                  && logical.captured(2) == mode.captured(2);
        const QSize most = QSize(bounds.captured(1).toInt(), bounds.captured(2).toInt()) / (devicePixels ? scale : 1);
        qInfo("bounds %dx%d", most.width(), most.height());
        QVERIFY2(decorated.width() <= most.width() && decorated.height() <= most.height(),
                 "the window with its decoration is bigger than the compositor's bounds");
    }
    qInfo("decoration drawn by the %s", serverSide ? "compositor" : "program");
    if (!serverSide)
        QCOMPARE(decorated, window + QSize(0, kOwnTitleBarHeight));
    const double golden = (std::sqrt(5.0) + 1.0) / 2.0;
    QVERIFY(std::abs(window.width() / golden - window.height()) <= 0.5);
    const QSize design(1067, 659);
    const QSize frame = decorated - window;
    if (room.width() >= design.width() + frame.width() && room.height() >= design.height() + frame.height())
        QCOMPARE(window, design);
    else
        QVERIFY(window.width() < design.width());
}

QTEST_GUILESS_MAIN(TestE2eWaylandFit)
#include "tst_e2e_wayland_fit.moc"
