// The window on one screen of a table (tests/e2e/CMakeLists.txt runs it once
// per screen size) under a real window manager, openbox, so that the frame and
// the work area are real: the window with its frame stays inside the work
// area, centred, at the golden ratio; where the work area holds it as designed
// it is 1067x659 exactly, else smaller; the tallest passage fits its label.
//   SAPIENTA_SCREEN_SCALE  QT_SCALE_FACTOR for the program (default 1)
//   SAPIENTA_SCREEN_PANEL  a dock this many pixels high along the bottom edge
//   SAPIENTA_SCREEN_STARTS the program is started this many times (default 1),
//                          the window checked each time
#include "reliability.h"

#include <QFontMetrics>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace sapienta::e2e;

namespace {

const double kGolden = (std::sqrt(5.0) + 1.0) / 2.0;
constexpr double kDesignWidth = 16000.0 * 96.0 / 1440.0; // pixels at 96 DPI

// The numbers of an X property as xprop prints it ("NAME(CARDINAL) = 1, 2, 3").
QList<int> cardinals(const QStringList &xpropArgs)
{
    const QString out = run(QStringLiteral("xprop"), xpropArgs);
    QList<int> values;
    const qsizetype eq = out.indexOf(QLatin1Char('='));
    if (eq < 0)
        return values;
    for (const QString &v : out.mid(eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        values << v.trimmed().toInt();
    return values;
}

QRect workArea()
{
    const QList<int> v = cardinals({QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    return v.size() >= 4 ? QRect(v[0], v[1], v[2], v[3]) : QRect();
}

// A panel as a desktop has one: a dock along the bottom that reserves its strip.
class BottomPanel {
public:
    BottomPanel(int screenWidth, int screenHeight, int height) : m_c(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        const xcb_window_t w = xcb_generate_id(m_c);
        const uint32_t values[] = {screen->black_pixel};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, screen->root, 0, static_cast<int16_t>(screenHeight - height),
                          static_cast<uint16_t>(screenWidth), static_cast<uint16_t>(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE"), dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &dock);
        // left, right, top, bottom, then the start and end of each strip
        const uint32_t strut[12] = {0, 0, 0, static_cast<uint32_t>(height), 0, 0, 0, 0, 0, 0, 0,
                                    static_cast<uint32_t>(screenWidth - 1)};
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT_PARTIAL"), XCB_ATOM_CARDINAL, 32, 12,
                            strut);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, strut);
        xcb_map_window(m_c, w);
        xcb_flush(m_c);
    }
    ~BottomPanel() { xcb_disconnect(m_c); }
    BottomPanel(const BottomPanel &) = delete;
    BottomPanel &operator=(const BottomPanel &) = delete;

private:
    xcb_atom_t atom(const char *name) { return sapienta::e2e::internAtom(m_c, name); }
    xcb_connection_t *m_c;
};

// The first row of the client area below the menu bar: where the right-hand
// column turns to the label's black.
int labelTop(const QImage &window)
{
    const int x = window.width() - 2;
    for (int y = 0; y < window.height(); ++y)
        if (window.pixel(x, y) == qRgb(0, 0, 0))
            return y;
    return -1;
}

// Any ink in the last `rows` rows of the image: text running past the label.
bool inkAtTheBottom(const QImage &window, int rows)
{
    for (int y = window.height() - rows; y < window.height(); ++y)
        for (int x = 0; x < window.width(); ++x)
            if (window.pixel(x, y) != qRgb(0, 0, 0))
                return true;
    return false;
}

} // namespace

class TestE2eScreens : public QObject {
    Q_OBJECT
private slots:
    void windowFitsTheWorkAreaWithItsFrame();
};

void TestE2eScreens::windowFitsTheWorkAreaWithItsFrame()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const double scale = qEnvironmentVariableIsSet("SAPIENTA_SCREEN_SCALE")
                             ? qEnvironmentVariable("SAPIENTA_SCREEN_SCALE").toDouble()
                             : 1.0;
    const int panel = qEnvironmentVariableIntValue("SAPIENTA_SCREEN_PANEL");
    QVERIFY2(workArea().isValid(), "no work area: run under with-openbox.sh");

    std::unique_ptr<BottomPanel> dock;
    if (panel > 0) {
        dock = std::make_unique<BottomPanel>(screen.width(), screen.height(), panel);
        QElapsedTimer t;
        t.start();
        while (workArea().height() != screen.height() - panel && t.elapsed() < 5000)
            QThread::msleep(20);
        QCOMPARE(workArea().height(), screen.height() - panel);
    }
    const QRect area = workArea(); // device pixels, as the X server has them
    qInfo("screen %dx%d, work area %dx%d at %d,%d, program at scale %g", screen.width(), screen.height(),
          area.width(), area.height(), area.x(), area.y(), scale);

    // The frame is learnt from the window manager while the program starts,
    // sooner or later as the two race: the same fit every time. Every other
    // start the manager is busy (stopped) for the program's first 400 ms, and
    // tells the frame only after the program has shown its window.
    const int starts = std::max(1, qEnvironmentVariableIntValue("SAPIENTA_SCREEN_STARTS"));
    const auto manager = static_cast<pid_t>(qEnvironmentVariableIntValue("SAPIENTA_WM_PID"));
    std::unique_ptr<XApp> started;
    QRect client;
    for (int start = 1; start <= starts; ++start) {
        started = std::make_unique<XApp>();
        XApp &app = *started;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        app.process().setProcessEnvironment(env);
        const bool busy = start % 2 == 0 && manager > 0;
        QVERIFY(startWithManagerBusy(app, manager, busy ? 400 : 0));
        app.settle(300);

        const QList<int> extents = cardinals({QStringLiteral("-id"), QString::number(app.window()),
                                              QStringLiteral("_NET_FRAME_EXTENTS")});
        QCOMPARE(extents.size(), 4);
        client = app.geometry();
        const QRect frame = client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
        qInfo("start %d%s: window %dx%d at %d,%d; with its frame %dx%d at %d,%d", start,
              busy ? " (window manager busy)" : "", client.width(), client.height(), client.x(), client.y(),
              frame.width(), frame.height(), frame.x(), frame.y());

        // With its frame (title bar, close box, menu) inside the work area, centred.
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("start %1: the window with its frame leaves the work area").arg(start)));
        const int slack = static_cast<int>(std::ceil(scale));
        QVERIFY(std::abs((frame.left() - area.left()) - (area.right() - frame.right())) <= slack + 1);
        QVERIFY(std::abs((frame.top() - area.top()) - (area.bottom() - frame.bottom())) <= slack + 1);

        // Golden ratio, to the pixel of rounding.
        QVERIFY2(std::abs(client.width() / kGolden - client.height()) <= 0.5 * scale + 0.5,
                 qPrintable(QStringLiteral("%1x%2").arg(client.width()).arg(client.height())));

        // As designed wherever the work area holds the design window with this frame.
        const QSize design = QSize(1067, 659) * scale;
        const bool room = area.width() >= design.width() + extents[0] + extents[1]
                          && area.height() >= design.height() + extents[2] + extents[3];
        if (room)
            QCOMPARE(client.size(), design);
        else
            QVERIFY(client.width() < design.width() && client.height() < design.height());
        if (start < starts) {
            app.key(QStringLiteral("Escape"));
            QCOMPARE(app.waitForExit(), 0);
        }
    }
    XApp &app = *started;

    // The tallest passage, laid out as the label does at the window's scale,
    // fits the label as it is on the screen.
    const QImage shot = app.grab();
    const int top = labelTop(shot);
    QVERIFY2(top > 0, "no label below the menu bar");
    const double logicalWidth = client.width() / scale;
    const double windowScale = logicalWidth / kDesignWidth;
    const QRect label(0, 0, qRound(logicalWidth), qRound((shot.height() - top) / scale));
    int tallest = 0, tallestRow = 0;
    for (const sapienta::Passage &p : sapienta::allPassages()) {
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPointSizeF(p.fontSize * windowScale);
        const std::u16string text = sapienta::shownText(p);
        const QRect used = QFontMetrics(font).boundingRect(
            label, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
            QString::fromStdU16String(text));
        if (used.height() > tallest) {
            tallest = used.height();
            tallestRow = p.index;
        }
        QVERIFY2(used.width() <= label.width(), qPrintable(QStringLiteral("row %1 too wide").arg(p.index)));
    }
    qInfo("label %dx%d; tallest passage, row %d, %d px high", label.width(), label.height(), tallestRow, tallest);
    QVERIFY2(tallest < label.height(), qPrintable(QStringLiteral("row %1: %2 of %3 px").arg(tallestRow)
                                                      .arg(tallest).arg(label.height())));

    // And as shown: no drawn passage leaves ink on the label's last rows.
    for (int i = 0; i < 12; ++i) {
        const QString title = app.drawWith(QStringLiteral("n"));
        QVERIFY2(drawnIndex(title) != 0, qPrintable(QStringLiteral("draw %1: the title reads \"%2\"; %3")
                                                        .arg(i + 1).arg(title, app.keyboardState())));
        app.settle(30);
        QVERIFY2(!inkAtTheBottom(app.grab(), 2), qPrintable(QStringLiteral("%1 runs past the label").arg(title)));
    }
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

QTEST_MAIN(TestE2eScreens)
#include "tst_e2e_screens.moc"
