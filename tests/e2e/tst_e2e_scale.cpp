// The built program at QT_SCALE_FACTOR=2 on a screen big enough for it: the
// window is twice the size in device pixels, and its text is drawn at that
// resolution rather than drawn small and blown up.
#include "xapp.h"

#include <QTest>

using sapienta::e2e::XApp;

namespace {

struct Shot {
    QImage image;
    QRect geometry;
};

Shot openAt(double scale)
{
    XApp app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (scale != 1.0)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    else
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    app.process().setProcessEnvironment(env);
    if (!app.start())
        return {};
    // Mapped is not yet painted: wait for the text's white, then for the
    // picture to hold still.
    app.waitForImage([](const QImage &s) {
        for (int y = s.height() / 8; y < s.height(); y += 3)
            for (int x = 0; x < s.width(); x += 3)
                if (s.pixel(x, y) == qRgb(255, 255, 255))
                    return true;
        return false;
    });
    Shot shot{app.waitForStillImage(300), app.geometry()};
    app.key(QStringLiteral("Escape"));
    app.waitForExit();
    return shot;
}

// The text's ink: the sum of the pixels' lightness, edges counted by their share.
double ink(const QImage &image, int top)
{
    double sum = 0;
    for (int y = top; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y)) / 255.0;
    return sum;
}

// Of the 2x2 blocks (starting at an offset of 0 or 1) that touch the text, the
// share whose four pixels are not all alike. A picture drawn at half size and
// doubled has none at one of the two offsets.
double unevenBlocks(const QImage &image, int top, int offset)
{
    qint64 touched = 0, uneven = 0;
    for (int y = top + offset; y + 1 < image.height(); y += 2)
        for (int x = offset; x + 1 < image.width(); x += 2) {
            const QRgb a = image.pixel(x, y), b = image.pixel(x + 1, y), c = image.pixel(x, y + 1),
                       d = image.pixel(x + 1, y + 1);
            if (a == qRgb(0, 0, 0) && b == a && c == a && d == a)
                continue;
            ++touched;
            uneven += !(a == b && a == c && a == d);
        }
    return touched ? double(uneven) / double(touched) : 0.0;
}

} // namespace

class TestE2eScale : public QObject {
    Q_OBJECT
private slots:
    void scaleTwoDoublesTheWindowAndKeepsTextCrisp();
};

void TestE2eScale::scaleTwoDoublesTheWindowAndKeepsTextCrisp()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(screen.width() >= 2134 && screen.height() >= 1318, "run under with-xvfb.sh --size 2560x1600");

    const Shot one = openAt(1.0);
    const Shot two = openAt(2.0);
    QVERIFY(!one.image.isNull() && !two.image.isNull());

    QCOMPARE(one.geometry.size(), QSize(1067, 659));
    QCOMPARE(two.geometry.size(), QSize(2134, 1318));
    QCOMPARE(two.image.size(), QSize(2134, 1318));
    QVERIFY(qAbs(two.geometry.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(two.geometry.center().y() - screen.center().y()) <= 1);

    // Below the menu bars: the same opening passage takes four times the ink.
    const int top1 = 40, top2 = 80;
    const double ratio = ink(two.image, top2) / ink(one.image, top1);
    qInfo("ink ratio %.3f", ratio);
    QVERIFY2(ratio > 3.8 && ratio < 4.2, qPrintable(QStringLiteral("ink ratio %1").arg(ratio)));

    // Crisp: edges are drawn per device pixel, at either block offset...
    for (int offset : {0, 1}) {
        const double share = unevenBlocks(two.image, top2, offset);
        qInfo("offset %d: %.3f of the text's 2x2 blocks vary", offset, share);
        QVERIFY2(share > 0.2, qPrintable(QStringLiteral("offset %1: only %2 of the text's 2x2 blocks vary")
                                             .arg(offset).arg(share)));
    }
    // ...which the scale-1 window blown up to the same size is not.
    const QImage doubled = one.image.scaled(one.image.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QCOMPARE(unevenBlocks(doubled, top2, 0), 0.0);
}

QTEST_MAIN(TestE2eScale)
#include "tst_e2e_scale.moc"
