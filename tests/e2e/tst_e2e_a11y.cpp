// The built program as a screen reader meets it: a private session bus with
// the accessibility bus on it, the program started with Qt's AT-SPI bridge
// on, and the tree and its events read through pyatspi (a11y-probe.py).
#include "xapp.h"

#include "passages/catalogue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTest>

using sapienta::e2e::XApp;

namespace {

const QString kProbe = QStringLiteral(SAPIENTA_A11Y_PROBE);
const QString kPython = QStringLiteral("/usr/bin/python3"); // the one with python3-pyatspi

QString passageText(std::int16_t index)
{
    const std::u16string text = sapienta::shownText(sapienta::lookupPassage(index));
    return QString::fromStdU16String(text);
}

// The window's accessible name: the program's, whatever passage it shows
// (the passage is read, citation first, from the focused object). The
// visible title is not it.
const QString kWindowName = QStringLiteral("Sapienta");

QJsonObject readTree(qint64 pid)
{
    int code = 0;
    const QString out = sapienta::e2e::run(kPython, {kProbe, QStringLiteral("tree"), QString::number(pid)},
                                           &code, 20000);
    const QJsonObject tree = QJsonDocument::fromJson(out.toUtf8()).object();
    if (code != 0 || tree.contains(QStringLiteral("error")))
        qWarning("a11y-probe tree: %s", qPrintable(out));
    return tree;
}

// Reads JSON lines from a running watcher until one satisfies `match`.
bool waitForEvent(QProcess &watcher, const std::function<bool(const QJsonObject &)> &match,
                  QJsonObject *found, int timeoutMs = 8000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        while (watcher.canReadLine()) {
            const QJsonObject ev = QJsonDocument::fromJson(watcher.readLine()).object();
            if (match(ev)) {
                *found = ev;
                return true;
            }
        }
        watcher.waitForReadyRead(100);
    }
    return false;
}

} // namespace

class TestE2eA11y : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void treeNamesWindowPassageAndMenu();
    void eachNewPassageIsAnnounced();

private:
    bool startApp(XApp &app);
    QProcess m_bus;
    QProcess m_launcher;
};

void TestE2eA11y::initTestCase()
{
    // A session bus of our own, so the test neither needs nor touches a desktop's.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon did not start");
    QElapsedTimer t;
    t.start();
    while (!m_bus.canReadLine() && t.elapsed() < 10000)
        m_bus.waitForReadyRead(100);
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY2(!address.isEmpty(), "dbus-daemon printed no address");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // The accessibility bus; the registry starts on it by activation.
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_launcher.start(QStringLiteral(SAPIENTA_AT_SPI_BUS_LAUNCHER), {QStringLiteral("--launch-immediately")});
    QVERIFY2(m_launcher.waitForStarted(), "at-spi-bus-launcher did not start");
    int code = -1;
    sapienta::e2e::run(kPython, {kProbe, QStringLiteral("ready")}, &code, 15000);
    QCOMPARE(code, 0);
}

void TestE2eA11y::cleanupTestCase()
{
    for (QProcess *p : {&m_launcher, &m_bus}) {
        p->terminate();
        if (!p->waitForFinished(3000)) {
            p->kill();
            p->waitForFinished(3000);
        }
    }
}

bool TestE2eA11y::startApp(XApp &app)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt turns its AT-SPI bridge on only when a screen reader asks for it, or with this.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    app.process().setProcessEnvironment(env);
    return app.start();
}

void TestE2eA11y::treeNamesWindowPassageAndMenu()
{
    XApp app;
    QVERIFY(startApp(app));
    const QJsonObject tree = readTree(app.process().processId());

    QCOMPARE(tree.value(QStringLiteral("application")).toString(), QStringLiteral("Sapienta"));
    const QJsonArray frames = tree.value(QStringLiteral("frames")).toArray();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).toString(), kWindowName);

    // The one label reads out the passage on screen: at start-up the opening one.
    const QJsonArray labels = tree.value(QStringLiteral("labels")).toArray();
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.at(0).toObject().value(QStringLiteral("name")).toString(), passageText(0));

    // Menu items keep their captions as names, without the access-key marks.
    QStringList items;
    for (const QJsonValue &v : tree.value(QStringLiteral("menuItems")).toArray())
        items << v.toString();
    QCOMPARE(items, QStringList({QStringLiteral("About"), QStringLiteral("Previous"), QStringLiteral("Save"),
                                 QStringLiteral("Display"), QStringLiteral("Color"),
                                 QStringLiteral("BlackWhite"), QStringLiteral("WhiteBlack"),
                                 QStringLiteral("SPIN")}));

    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eA11y::eachNewPassageIsAnnounced()
{
    XApp app;
    QVERIFY(startApp(app));
    const qint64 pid = app.process().processId();

    QProcess watcher;
    watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    watcher.start(kPython, {kProbe, QStringLiteral("watch"), QString::number(pid), QStringLiteral("30")});
    QVERIFY(watcher.waitForStarted());
    QElapsedTimer t;
    t.start();
    while (!watcher.canReadLine() && t.elapsed() < 15000)
        watcher.waitForReadyRead(100);
    QCOMPARE(watcher.readLine().trimmed(), QByteArray("ready"));

    // One draw by key, one by a click on the passage: each is announced as a
    // change of the label's name, which is then the drawn passage.
    const struct {
        const char *how;
        std::function<void()> draw;
    } draws[] = {
        {"the N key", [&] { app.key(QStringLiteral("n")); }},
        {"a click", [&] { app.click(app.geometry().width() / 2, app.geometry().height() - 40); }},
    };
    QStringList shown;
    for (const auto &d : draws) {
        const QString before = app.title();
        const QString beforeText = readTree(pid).value(QStringLiteral("labels")).toArray().at(0)
                                       .toObject().value(QStringLiteral("name")).toString();
        d.draw();
        const QString title = app.waitForTitleChange(before);
        const int number = sapienta::e2e::drawnIndex(title);
        QVERIFY2(number >= 1 && number <= 568, qPrintable(title));
        const QString expected = passageText(static_cast<std::int16_t>(number));
        shown << expected;
        if (expected == beforeText)
            continue; // the same passage again: nothing changed to announce

        QJsonObject event;
        // A screen reader reads the label's name when the event comes: it is the new passage.
        QVERIFY2(waitForEvent(watcher, [&expected](const QJsonObject &ev) {
                     return ev.value(QStringLiteral("role")).toString() == QStringLiteral("label")
                         && ev.value(QStringLiteral("type")).toString()
                                == QStringLiteral("object:property-change:accessible-name")
                         && ev.value(QStringLiteral("name")).toString() == expected;
                 }, &event),
                 d.how);
        const QJsonObject tree = readTree(pid);
        QCOMPARE(tree.value(QStringLiteral("labels")).toArray().at(0).toObject()
                     .value(QStringLiteral("name")).toString(), expected);
        QCOMPARE(tree.value(QStringLiteral("frames")).toArray().at(0).toString(), kWindowName);
    }

    // Previous twice: the draw before the last, and then the same text again,
    // which is announced too, since the user asked for it.
    for (int time = 1; time <= 2; ++time) {
        app.key(QStringLiteral("BackSpace"));
        QJsonObject event;
        QVERIFY2(waitForEvent(watcher, [&shown](const QJsonObject &ev) {
                     return ev.value(QStringLiteral("role")).toString() == QStringLiteral("label")
                         && ev.value(QStringLiteral("type")).toString()
                                == QStringLiteral("object:property-change:accessible-name")
                         && ev.value(QStringLiteral("name")).toString() == shown.first();
                 }, &event),
                 qPrintable(QStringLiteral("Previous, time %1").arg(time)));
    }

    watcher.kill();
    watcher.waitForFinished();
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

QTEST_MAIN(TestE2eA11y)
#include "tst_e2e_a11y.moc"
