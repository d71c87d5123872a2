// The real window on the offscreen platform: its make-up, its menu, its keys
// and how a run-time error ends it.
#include "passages/catalogue.h"
#include "support/fakewriter.h"
#include "widgets/mainwindow.h"
#include "widgets/passagelabel.h"
#include "support/scriptedrandom.h"
#include "support/snapshot.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace sapienta;
using namespace sapienta::test;

namespace {

// The caption before any passage is drawn. Tests compare with it to show that a key drew nothing,
// since a draw puts "#" and the passage's number at the end of the title.
QString designCaption()
{
    return QString(39, QLatin1Char(' ')) + QStringLiteral("God's Wis\u00D0om through Solomon");
}

// The label's text has \r\n line ends and a no-break space in the citation. Both count in the
// comparison.
QString openingText()
{
    return QStringLiteral("Proverbs\u00A09:10\r\n\r\nThe fear of the LORD is the beginning of wisdom: and "
                          "the knowledge of the holy is understanding.");
}

// Runs `check` on the next modal box, then closes it with the given key.
void onNextMessageBox(std::function<void(QMessageBox *)> check, Qt::Key closeWith = Qt::Key_Escape)
{
    // Must be called before the box opens, because the code that opens it does not go on until the
    // box is closed. The timer then fires in the event loop the box itself runs.
    QTimer::singleShot(0, [check, closeWith] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            // Sets a new timer each time round, so other events, such as the key that brings up
            // the box, get their turn in between.
            onNextMessageBox(check, closeWith); // not up yet
            return;
        }
        // The check comes before the key, while the box is still open and its texts and buttons
        // can be read.
        check(box);
        QTest::keyClick(box, closeWith);
    });
}

Rgb rgbOf(const QColor &c)
{
    // The casts are needed: QColor gives int, and braces allow no narrowing to the 8-bit parts.
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

// What the real window shows and remembers.
Snapshot snapshotOf(const MainWindow &window)
{
    // Read from the widgets themselves, except for the state, which comes from the controller. A
    // comparison of two snapshots thus covers both what is seen and what is remembered.
    Snapshot s;
    s.title = window.windowTitle().toStdU16String();
    s.text = window.labelText();
    const QLabel *label = window.label();
    s.fontSize = static_cast<float>(label->font().pointSizeF());
    s.textColor = rgbOf(label->palette().color(QPalette::WindowText));
    s.backColor = rgbOf(label->palette().color(QPalette::Window));
    s.state = window.controller().state();
    return s;
}

// A shown window with its scripted random source and fake writer. The order of the members
// matters: window is built from the two before it and draws from random later on, so they must be
// made first and destroyed last.
struct Window {
    ScriptedRandom random;
    FakeWriter writer;
    MainWindow window{random, writer};
    Window()
    {
        window.show();
        // Waits until the window is really up, since clicks, focus and paints depend on that.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Finds an action by object name at any depth, the items of the Display menu included. An
    // unknown name gives null.
    QAction *action(const char *name) { return window.findChild<QAction *>(QString::fromLatin1(name)); }
};

} // namespace

// Each test builds its own Window, so draws and display modes do not carry over. The clipboard
// belongs to the application and does, which is why tests that look at it first set it to
// "before".
class TestQtWindow : public QObject {
    Q_OBJECT
private slots:
    void windowAsDesigned();
    void iconIsThePurpleCross();
    void menuBarItemsInOrder();
    void labelCoversTheClientArea();
    void theDisplayModeOnIsChecked();
    void keysReachTheLogic_data();
    void keysReachTheLogic();
    void clickOnTheLabelDraws();
    void thePassageMenuCopiesWhatIsShown_data();
    void thePassageMenuCopiesWhatIsShown();
    void aBlankLabelsMenuCopiesNothing();
    void keysKeepTheirMeaningBesideTheMenu();
    void spinPaintsEveryRoundBeforeTheNext();
    void escEndsTheEventLoopWithZero();
    void aboutBoxIsModalAndChangesNothing();
    void aRunTimeErrorIsReportedAndEndsWithOne();
};

void TestQtWindow::windowAsDesigned()
{
    Window w;
    QCOMPARE(w.window.windowTitle(), designCaption());
    QCOMPARE(w.window.size(), QSize(1067, 659));
    // Equal limits leave no other size to drag to, so the window stays at 1067 by 659.
    QCOMPARE(w.window.minimumSize(), w.window.maximumSize()); // not resizable
    QVERIFY(!(w.window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.window.windowFlags() & Qt::WindowCloseButtonHint);
    const QLabel *label = w.window.label();
    QCOMPARE(label->text(), openingText());
    QCOMPARE(label->font().family(), QStringLiteral("Arial"));
    QCOMPARE(label->font().pointSizeF(), 36.0);
    QCOMPARE(label->font().weight(), QFont::Bold);
    QVERIFY(label->wordWrap());
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(label->palette().color(QPalette::Window), QColor(Qt::black));
    // Without focus on the label, keys go to the window even after a click on the passage.
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
}

void TestQtWindow::iconIsThePurpleCross()
{
    Window w;
    // ARGB32 keeps the color apart from the alpha, so each pixel can be compared directly with a
    // qRgba value.
    const QImage icon = w.window.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(icon.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // An upright 6 pixels wide over the full height and a bar 6 pixels high from x = 4 to
            // 27. So (13, 0) and (4, 7) are purple, and (4, 0) is fully transparent.
            const bool cross = (x >= 13 && x <= 18) || (y >= 7 && y <= 12 && x >= 4 && x <= 27);
            QCOMPARE(icon.pixel(x, y), cross ? qRgba(128, 0, 128, 255) : qRgba(0, 0, 0, 0));
        }
}

void TestQtWindow::menuBarItemsInOrder()
{
    Window w;
    // Name and caption are joined in one string, so a single comparison covers names, captions,
    // order and number of items.
    QStringList top;
    for (QAction *a : w.window.menuBar()->actions())
        top << a->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(top, QStringList({"actionAbout=&About", "actionPrevious=Pre&vious", "actionSave=&Save",
                               "menuDisplay=Display", "actionSpin=SPIN"}));
    QStringList display;
    for (QAction *a : w.action("menuDisplay")->menu()->actions())
        display << a->objectName() + QLatin1Char('=') + a->text();
    QCOMPARE(display, QStringList({"actionColor=Color", "actionBlackOnWhite=BlackWhite", "actionWhiteOnBlack=WhiteBlack"}));
    // The display modes are a choice of one, the mode on checked; nothing else is checkable.
    const QStringList modes{"actionColor", "actionBlackOnWhite", "actionWhiteOnBlack"};
    // Goes through every action below the window, not just those in the menus, so a shortcut or
    // check mark added elsewhere is found too. A shortcut would take its key away from the logic.
    for (QAction *a : w.window.findChildren<QAction *>()) {
        QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->objectName()));
        QCOMPARE(a->isCheckable(), modes.contains(a->objectName()));
        if (a->isCheckable())
            QVERIFY2(a->actionGroup() && a->actionGroup()->isExclusive(), qPrintable(a->objectName()));
    }
}

// The mark follows the mode, whichever item was chosen last.
void TestQtWindow::theDisplayModeOnIsChecked()
{
    Window w;
    // Gives a list, not one name, so that two marks at once, or none, fail the comparison as well.
    auto checked = [&] {
        QStringList on;
        for (const char *name : {"actionColor", "actionBlackOnWhite", "actionWhiteOnBlack"})
            if (w.action(name)->isChecked())
                on << QString::fromLatin1(name);
        return on;
    };
    QCOMPARE(checked(), QStringList({"actionWhiteOnBlack"})); // as the window starts
    // Color comes twice in a row: choosing the mode that is already on must leave its mark, not
    // toggle it off.
    for (const char *name : {"actionBlackOnWhite", "actionColor", "actionColor", "actionWhiteOnBlack"}) {
        w.action(name)->trigger();
        QCOMPARE(checked(), QStringList({QString::fromLatin1(name)}));
    }
}

void TestQtWindow::labelCoversTheClientArea()
{
    Window w;
    const int menu = w.window.menuBar()->height();
    // The label begins right under the menu bar and takes all the height that is left, whatever
    // height the style gives the bar.
    QCOMPARE(w.window.label()->mapTo(&w.window, QPoint(0, 0)), QPoint(0, menu));
    QCOMPARE(w.window.label()->size(), QSize(1067, 659 - menu));
}

void TestQtWindow::keysReachTheLogic_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("draws");
    QTest::newRow("N") << int(Qt::Key_N) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+N") << int(Qt::Key_N) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+N") << int(Qt::Key_N) << int(Qt::ControlModifier) << true;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << true;
    // Qt reports Tab with Shift as a key of its own, Key_Backtab.
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true;
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("B") << int(Qt::Key_B) << int(Qt::NoModifier) << true;
    QTest::newRow("V") << int(Qt::Key_V) << int(Qt::NoModifier) << true;
    QTest::newRow("A") << int(Qt::Key_A) << int(Qt::NoModifier) << false;
    QTest::newRow("7") << int(Qt::Key_7) << int(Qt::NoModifier) << false;
    QTest::newRow("Left") << int(Qt::Key_Left) << int(Qt::NoModifier) << false;
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << false;
}

void TestQtWindow::keysReachTheLogic()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, draws);
    Window w;
    // 41.5 / 568 lies in the middle of the 42nd of 568 equal parts, so rounding to float cannot
    // move it into a neighbor, and passage 42 comes up.
    w.random.drawEndingIn(float(41.5 / 568));
    QTest::keyClick(&w.window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (draws) {
        QVERIFY(w.window.windowTitle().endsWith(QStringLiteral("#42")));
        QCOMPARE(w.window.label()->text().toStdU16String(), shownText(lookupPassage(42)));
    } else {
        QCOMPARE(w.window.windowTitle(), designCaption());
        // The title alone would not show a draw that was made and then dropped; the count of calls
        // does.
        QCOMPARE(w.random.calls, 0L);
    }
    QVERIFY(w.window.isVisible());
}

void TestQtWindow::clickOnTheLabelDraws()
{
    Window w;
    w.random.drawEndingIn(float(9.5 / 568));
    // The point is in the label's own coordinates, inside its 1067 pixels of width and well below
    // the menu bar.
    QTest::mouseClick(w.window.label(), Qt::LeftButton, {}, QPoint(500, 500));
    QVERIFY(w.window.windowTitle().endsWith(QStringLiteral("#10")));
}

namespace {

QMenu *openMenu()
{
    // Null when no popup is open or when the popup is not a menu, so the tests use it both to get
    // the menu and to wait for its end.
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// A click through the window system, which turns a right click into the
// request for a context menu, as the desktop's window system does.
void clickOnLabel(Window &w, Qt::MouseButton button)
{
    QTest::mouseClick(w.window.windowHandle(), button, {}, w.window.label()->mapTo(&w.window, QPoint(300, 200)));
}

// Opens the passage's menu by the given way: a right click, the Menu key, Shift+F10.
void openPassageMenu(Window &w, const QString &how)
{
    // Any text other than the first two names is taken as Shift+F10.
    if (how == QLatin1String("right click"))
        clickOnLabel(w, Qt::RightButton);
    else if (how == QLatin1String("Menu key"))
        QTest::keyClick(&w.window, Qt::Key_Menu);
    else
        QTest::keyClick(&w.window, Qt::Key_F10, Qt::ShiftModifier);
}

} // namespace

void TestQtWindow::thePassageMenuCopiesWhatIsShown_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row"); // drawn first; 0 for the opening passage
    // Row 0 draws nothing: the window opens with this passage, and lookupPassage(0) gives the same
    // one for the comparison.
    QTest::newRow("right click, opening passage") << QStringLiteral("right click") << 0;
    QTest::newRow("Menu key, row 2 at 36 points") << QStringLiteral("Menu key") << 2;
    QTest::newRow("Shift+F10, row 1 at 24 points") << QStringLiteral("Shift+F10") << 1;
    QTest::newRow("right click, row 567") << QStringLiteral("right click") << 567;
}

void TestQtWindow::thePassageMenuCopiesWhatIsShown()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    Window w;
    if (row != 0) {
        // The middle of the row's part again: row 2 gives 1.5 / 568.
        w.random.drawEndingIn(float((row - 0.5) / 568));
        QTest::keyClick(&w.window, Qt::Key_N);
    }
    const QString shown = w.window.label()->text();
    // A known text, so that a copy left by an earlier row cannot pass for this one's.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // Taken after the draw and before the menu opens, so that only the menu and the copy lie
    // between the two snapshots.
    const Snapshot before = snapshotOf(w.window);
    const long draws = w.random.calls;

    openPassageMenu(w, how);
    // The menu must open without holding up its caller. If it ran its own loop there, this line
    // would not be reached until the menu closed.
    QMenu *menu = openMenu();
    QVERIFY2(menu, "no menu opened");
    QCOMPARE(menu->objectName(), QStringLiteral("passageMenu"));
    QCOMPARE(menu->actions().size(), 1);
    QAction *copy = menu->actions().first();
    QCOMPARE(copy->text(), QStringLiteral("&Copy Passage"));
    QVERIFY(copy->isEnabled());
    QVERIFY(copy->shortcut().isEmpty()); // Ctrl+C stays a C
    if (how == QLatin1String("right click")) {
        // Opened by the mouse where it was clicked, no item chosen yet.
        QVERIFY(menu->geometry().contains(w.window.label()->mapToGlobal(QPoint(300, 200)) + QPoint(1, 1)));
        // By mouse no item is chosen yet and Return would have nothing to trigger. The keyboard
        // ways must already have the item chosen, as the next check shows.
        QTest::keyClick(menu, Qt::Key_Down);
    }
    QCOMPARE(menu->activeAction(), copy);
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!openMenu());

    const QString copied = QGuiApplication::clipboard()->text();
    // Works on a copy because replace changes the string in place. The clipboard gets plain \n
    // where the label has \r\n.
    QCOMPARE(copied, QString(shown).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    const Passage &p = lookupPassage(static_cast<std::int16_t>(row));
    // Compared with the catalogue as well: citation, an empty line, then the text. A fault shared
    // by label and clipboard would pass the check above but not this one.
    QCOMPARE(copied, QString::fromStdU16String(std::u16string(p.citation)) + QStringLiteral("\n\n")
                         + QString::fromStdU16String(std::u16string(p.text)));
    // Nothing drawn, nothing else changed; the keys are the window's again.
    SAPIENTA_ONLY_CHANGED(before, snapshotOf(w.window));
    QCOMPARE(w.random.calls, draws);
    // Were the focus left elsewhere after the menu closed, the next key would not reach the
    // window.
    QCOMPARE(QApplication::focusWidget(), &w.window);
}

void TestQtWindow::aBlankLabelsMenuCopiesNothing()
{
    Window w;
    QTest::keyClick(&w.window, Qt::Key_Backspace); // Previous before any earlier passage
    QCOMPARE(w.window.label()->text(), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    for (const QString &how : {QStringLiteral("right click"), QStringLiteral("Menu key"), QStringLiteral("Shift+F10")}) {
        openPassageMenu(w, how);
        QMenu *menu = openMenu();
        QVERIFY2(menu, qPrintable(how));
        QVERIFY2(!menu->actions().first()->isEnabled(), qPrintable(how));
        // Return on a disabled item must copy nothing. Whether it also closes the menu is left
        // open, so Esc follows only if the menu is still there.
        QTest::keyClick(menu, Qt::Key_Return);
        if (openMenu())
            QTest::keyClick(openMenu(), Qt::Key_Escape);
        QTRY_VERIFY(!openMenu());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }
    // A passage again: the item is back.
    QTest::keyClick(&w.window, Qt::Key_N);
    openPassageMenu(w, QStringLiteral("Menu key"));
    QVERIFY(openMenu() && openMenu()->actions().first()->isEnabled());
    QTest::keyClick(openMenu(), Qt::Key_Escape);
    QTRY_VERIFY(!openMenu());
    QVERIFY(w.window.isVisible()); // Esc closed the menu, not the window
}

void TestQtWindow::keysKeepTheirMeaningBesideTheMenu()
{
    Window w;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    w.action("actionColor")->trigger();
    // Ctrl+C is C: new colors in Color mode, and no copy.
    const QColor text = w.window.label()->palette().color(QPalette::WindowText);
    // Sets what the next draws give, so that the new text color is sure to differ from the one
    // noted above.
    w.random.always(0.9f);
    QTest::keyClick(&w.window, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(w.window.label()->palette().color(QPalette::WindowText) != text);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    // F10 alone and a left click open no menu; the click draws.
    QTest::keyClick(&w.window, Qt::Key_F10);
    QVERIFY(!openMenu());
    w.random.drawEndingIn(float(9.5 / 568));
    clickOnLabel(w, Qt::LeftButton);
    QVERIFY(!openMenu());
    QVERIFY(w.window.windowTitle().endsWith(QStringLiteral("#10")));
    // A right click draws nothing.
    const QString title = w.window.windowTitle();
    // Read after the left click, whose draw has raised the count.
    const long calls = w.random.calls;
    clickOnLabel(w, Qt::RightButton);
    QVERIFY(openMenu());
    QTest::keyClick(openMenu(), Qt::Key_Escape);
    QTRY_VERIFY(!openMenu());
    QCOMPARE(w.window.windowTitle(), title);
    QCOMPARE(w.random.calls, calls);
}

namespace {
// Counts the label's paints and notes the title each one showed.
class PaintCounter : public QObject {
public:
    QWidget *window = nullptr;
    QStringList titles;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // An event filter sees the paint before the label does, so the title noted is the one in
        // force as the paint begins.
        if (event->type() == QEvent::Paint)
            titles << window->windowTitle();
        // False lets the event go on to the label, which still paints itself.
        return false;
    }
};
} // namespace

void TestQtWindow::spinPaintsEveryRoundBeforeTheNext()
{
    Window w;
    PaintCounter counter;
    counter.window = &w.window;
    w.window.label()->installEventFilter(&counter);
    // Let the paints that showing the window asked for pass: ask for one more
    // and wait until it came, so none is left to fall inside the command.
    w.window.label()->update();
    QTRY_VERIFY_WITH_TIMEOUT(!counter.titles.isEmpty(), 5000);
    QCoreApplication::sendPostedEvents();
    counter.titles.clear();
    // The value moves on once in 2000 calls: calls 0 to 1999 give 0.5 / 568, the first passage,
    // the next 2000 give 1.5 / 568, the second. With 2000 calls a draw, round n draws passage n,
    // and 153 rounds stay below the wrap at 500.
    w.random.script = [](long call) { return static_cast<float>(static_cast<double>((call / 2000) % 500) + 0.5) / 568.0f; };
    w.random.recordArguments = false;
    w.action("actionSpin")->trigger();
    // Painted inside the command, once a round, each showing the draw before it.
    QCOMPARE(counter.titles.size(), 153);
    // Each round paints first and draws after, so the first paint still has the opening caption,
    // the second shows #1, and the last, the 153rd, shows #152. Number 153 is in the title only
    // after the command.
    QCOMPARE(counter.titles.first(), designCaption());
    for (int round = 2; round <= 153; ++round)
        QVERIFY(counter.titles[round - 1].endsWith(QStringLiteral("#%1").arg(round - 1)));
    QVERIFY(w.window.windowTitle().endsWith(QStringLiteral("#153")));
}

void TestQtWindow::escEndsTheEventLoopWithZero()
{
    Window w;
    // The key has to arrive while exec runs, as there is no loop to end before that. The timer
    // fires once the loop has started.
    QTimer::singleShot(0, &w.window, [&] { QTest::keyClick(&w.window, Qt::Key_Escape); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!w.window.isVisible());
    QVERIFY(w.window.controller().ended());
}

void TestQtWindow::aboutBoxIsModalAndChangesNothing()
{
    Window w;
    // Moves away from the opening state first, to passage 100, so that a box that put the window
    // back to its start would show up in the comparison.
    w.random.drawEndingIn(float(99.5 / 568));
    QTest::keyClick(&w.window, Qt::Key_N);
    const Snapshot before = snapshotOf(w.window);
    // Without this flag the test would pass even if no box came up, since the checks inside the
    // callback would never run.
    bool seen = false;
    onNextMessageBox([&](QMessageBox *box) {
        seen = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Sapienta!       The gift of Wisdom that keeps on giving ......."));
        QVERIFY(box->text().startsWith(QStringLiteral("Sapienta:   by God, through King Solomon.\r\n")));
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        QVERIFY(box->isModal());
    });
    // Returns only when the box is closed. Esc can close it because a message box takes its only
    // button for the escape button.
    w.action("actionAbout")->trigger();
    QVERIFY(seen);
    SAPIENTA_ONLY_CHANGED(before, snapshotOf(w.window));
    QVERIFY(!w.window.controller().ended());
    QVERIFY(w.window.isVisible());
}

void TestQtWindow::aRunTimeErrorIsReportedAndEndsWithOne()
{
    Window w;
    // The result, 56801, is above 32767, the largest 16-bit signed value.
    w.random.always(100.0f); // 100 * 568 + 1 does not fit 16 bits
    QString reported;
    onNextMessageBox([&](QMessageBox *box) { reported = box->text(); }, Qt::Key_Return);
    // Set after the box's timer, which therefore fires first, finds no box and tries again until
    // this key has brought up the error.
    QTimer::singleShot(0, &w.window, [&] { QTest::keyClick(&w.window, Qt::Key_N); });
    QCOMPARE(QApplication::exec(), 1);
    QVERIFY2(reported.contains(QStringLiteral("Overflow")), qPrintable(reported));
    // The window keeps the code as well, the same one the event loop returned.
    QCOMPARE(w.window.exitCode(), 1);
    QVERIFY(!w.window.isVisible());
}

// Widgets need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestQtWindow)
#include "tst_qtwindow.moc"
