// Save and About in the real window, by real X keys.
#include "app/about.h"
#include "widgets/boxinwindow.h"
#include "reliability.h"

#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

using sapienta::e2e::XApp;
using sapienta::e2e::xdotool;
using sapienta::e2e::drawnIndex;
using sapienta::e2e::grabWindow;
using sapienta::e2e::waitForWindowGone;
using sapienta::e2e::waitForWindowNamed;
using sapienta::e2e::savedEntry;

namespace {

bool waitForSize(XApp &app, qsizetype size)
{
    return app.waitForSavedSize(size) && app.savedBytes().size() == size;
}

} // namespace

class TestE2eSaveAbout : public QObject {
    Q_OBJECT
private slots:
    void saveKeyAndMenuAppendTheShownPassage();
    void aboutBoxShowsItsTextAndChangesNothing_data();
    void aboutBoxShowsItsTextAndChangesNothing();
    void aFailedSaveIsReportedAndTheProgramGoesOn();
};

void TestE2eSaveAbout::saveKeyAndMenuAppendTheShownPassage()
{
    XApp app;
    QVERIFY(app.start());
    // Before any draw: the opening entry.
    app.key(QStringLiteral("s"));
    const QByteArray opening = savedEntry(sapienta::kOpeningPassage);
    QVERIFY(waitForSize(app, opening.size()));
    QCOMPARE(app.savedBytes(), opening);

    const QString title = app.drawWith(QStringLiteral("n"));
    const int k = drawnIndex(title);
    QVERIFY2(k != 0, qPrintable(title));
    const QByteArray drawn = savedEntry(sapienta::lookupPassage(static_cast<std::int16_t>(k)));

    app.menu(2); // Save from the menu bar
    QVERIFY(waitForSize(app, opening.size() + drawn.size()));
    QCOMPARE(app.savedBytes(), opening + drawn); // earlier bytes untouched

    app.key(QStringLiteral("alt+s")); // its access key
    QVERIFY(waitForSize(app, opening.size() + 2 * drawn.size()));
    QCOMPARE(app.savedBytes(), opening + drawn + drawn);
    QVERIFY(app.running());
}

void TestE2eSaveAbout::aboutBoxShowsItsTextAndChangesNothing_data()
{
    QTest::addColumn<QString>("closeWith");
    QTest::newRow("Enter") << QStringLiteral("Return");
    QTest::newRow("Esc") << QStringLiteral("Escape");
}

void TestE2eSaveAbout::aboutBoxShowsItsTextAndChangesNothing()
{
    QFETCH(QString, closeWith);
    XApp app;
    QVERIFY(app.start());
    const QString title = app.drawWith(QStringLiteral("n"));
    const QImage before = app.waitForStillImage();

    const QString aboutTitle = QStringLiteral("Sapienta!       The gift of Wisdom that keeps on giving .......");
    // The same box made here, with the body and title it must have: its
    // pixels read the same text as the program's.
    QMessageBox expected(QMessageBox::NoIcon, aboutTitle,
                         QString::fromStdU16String(sapienta::aboutBody()), QMessageBox::Ok);
    sapienta::makeRoomForTitle(expected); // as the program's: room for its whole title
    expected.show();
    QVERIFY(QTest::qWaitForWindowExposed(&expected));
    const QImage reference = expected.grab().toImage().convertToFormat(QImage::Format_RGB32);
    expected.hide();
    app.focus(); // the keys go to the program again
    // Compare the text area; the button's focus frame may differ.
    const QRect body(0, 0, reference.width(), reference.height() - 50);

    for (int time = 0; time < 2; ++time) { // the same box every time
        app.menu(0);
        const quint64 box = waitForWindowNamed(aboutTitle);
        QVERIFY2(box != 0, "no About box");
        // Mapped is not yet painted: wait until its text is there, or 5 s.
        QImage shown = grabWindow(box);
        QElapsedTimer painted;
        painted.start();
        while ((shown.size() != reference.size() || shown.copy(body) != reference.copy(body))
               && painted.elapsed() < 5000) {
            QThread::msleep(20);
            shown = grabWindow(box);
        }
        QCOMPARE(shown.size(), reference.size());
        QCOMPARE(shown.copy(body), reference.copy(body));

        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box)});
        app.key(closeWith);
        QVERIFY2(waitForWindowGone(aboutTitle), "the About box stayed");
        app.focus();
        QVERIFY(app.running());
        QCOMPARE(app.title(), title);
        // What the box covered is painted again as it was.
        QCOMPARE(app.waitForImage([&](const QImage &now) { return now == before; }), before);
    }
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

void TestE2eSaveAbout::aFailedSaveIsReportedAndTheProgramGoesOn()
{
    XApp app;
    QVERIFY(QDir(app.workDir()).mkdir(QStringLiteral("Sapienta.txt"))); // a folder in the way
    QVERIFY(app.start());
    const QString title = app.drawWith(QStringLiteral("n"));
    app.key(QStringLiteral("s"));
    const quint64 box = waitForWindowNamed(QStringLiteral("Sapienta"));
    QVERIFY2(box != 0, "no message about the failed save");
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(box)});
    app.key(QStringLiteral("Return"));
    QVERIFY2(waitForWindowGone(QStringLiteral("Sapienta")), "the message stayed");
    QVERIFY(app.running());
    QCOMPARE(app.title(), title);
    // It goes on working: the next draw and Esc behave as ever.
    app.focus();
    app.key(QStringLiteral("n"));
    app.waitForTitleChange(title);
    QVERIFY(drawnIndex(app.title()) != 0);
    app.key(QStringLiteral("Escape"));
    QCOMPARE(app.waitForExit(), 0);
}

QTEST_MAIN(TestE2eSaveAbout)
#include "tst_e2e_save_about.moc"
