// Every row fits the label: laid out as the label lays it out (its font and
// size, its width, word-wrapped, centred, CR LF as line breaks), no row runs
// past the bottom edge. Run once at scale 1 and once with QT_SCALE_FACTOR=2.
#include "passages/catalogue.h"
#include "passages/passage.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <algorithm>

using namespace sapienta;

namespace {

// The label's size in pixels at 96 DPI, as the window's start-up sets it.
constexpr int kLabelWidth = 1067;
constexpr int kLabelHeight = 640;
constexpr int kFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

QString q(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()));
}

QFont labelFont(int points)
{
    QFont font(QStringLiteral("Arial"), points, QFont::Bold);
    return font;
}

// The lowest pixel row with any ink, -1 when none. Scans from the bottom up
// and stops at the first inked row, so the empty part below costs little.
int inkBottom(const QImage &image)
{
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        if (std::any_of(line, line + image.width(), [](quint32 pixel) { return pixel != 0; }))
            return y;
    }
    return -1;
}

} // namespace

class TestCatalogueFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void crLfIsOneLineBreak();
    void rowFitsLabel_data();
    void rowFitsLabel();
    void cleanupTestCase();

private:
    qreal m_ratio = 1;
    QImage m_canvas;
    int m_tightestRow = 0;
    int m_tightestHeight = 0;
    int m_deepestInk = 0;
};

void TestCatalogueFit::initTestCase()
{
    // The label asks for "Arial"; what it gets here is fontconfig's match,
    // Liberation Sans from fonts-liberation2. Another face would measure
    // differently, so the figures below would prove nothing.
    const QFontInfo info(labelFont(36));
    if (info.family() != QStringLiteral("Liberation Sans"))
        QFAIL(qPrintable(QStringLiteral("\"Arial\" resolves to \"%1\", not Liberation Sans: install "
                                        "fonts-liberation2 (tools/install-deps.sh)")
                             .arg(info.family())));
    QVERIFY(info.bold());
    QCOMPARE(info.pixelSize(), 48); // 36 points at 96 DPI

    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(screen->logicalDotsPerInchY(), 96.0);
    m_ratio = screen->devicePixelRatio();
    bool scaled = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&scaled);
    if (scaled)
        QCOMPARE(m_ratio, factor);
    qInfo("device pixel ratio %g: the label is %dx%d device pixels", m_ratio,
          qRound(kLabelWidth * m_ratio), qRound(kLabelHeight * m_ratio));

    // The label and two more lines below it: text that runs past the bottom
    // edge leaves ink there.
    const int below = 2 * QFontMetrics(labelFont(36)).lineSpacing();
    m_canvas = QImage(QSize(kLabelWidth, kLabelHeight + below) * m_ratio, QImage::Format_ARGB32_Premultiplied);
    m_canvas.setDevicePixelRatio(m_ratio);
}

void TestCatalogueFit::crLfIsOneLineBreak()
{
    // The layout must see CR LF as one break: citation, an empty line, then
    // the passage, as the label shows it.
    const QFontMetrics metrics(labelFont(36));
    const QRect area(0, 0, kLabelWidth, kLabelHeight);
    const QString text = q(shownText(kOpeningPassage));
    const int lines = metrics.boundingRect(area, kFlags, text).height() / metrics.lineSpacing();
    const int passageLines = metrics.boundingRect(area, kFlags, q(kOpeningPassage.text)).height() / metrics.lineSpacing();
    QCOMPARE(lines, passageLines + 2);
}

void TestCatalogueFit::rowFitsLabel_data()
{
    QTest::addColumn<int>("row");
    for (const Passage &e : allPassages())
        QTest::addRow("row %d %s", e.index, qPrintable(q(e.citation).mid(9))) << int(e.index);
}

void TestCatalogueFit::rowFitsLabel()
{
    QFETCH(int, row);
    const Passage &entry = lookupPassage(static_cast<std::int16_t>(row));
    const QFont font = labelFont(entry.fontSize);
    const QString text = q(shownText(entry));

    // The lines as laid out, in the label's logical pixels.
    const QRect label(0, 0, kLabelWidth, kLabelHeight);
    const QRect used = QFontMetrics(font).boundingRect(label, kFlags, text);
    const QString where = QStringLiteral("row %1 at %2 pt: %3x%4 px in %5x%6")
                              .arg(row).arg(entry.fontSize).arg(used.width()).arg(used.height())
                              .arg(kLabelWidth).arg(kLabelHeight);
    QVERIFY2(used.top() >= 0 && used.bottom() < kLabelHeight, qPrintable(where));
    QVERIFY2(used.left() >= 0 && used.right() < kLabelWidth, qPrintable(where));
    if (used.height() > m_tightestHeight) {
        m_tightestHeight = used.height();
        m_tightestRow = row;
    }

    // The glyphs as painted, in device pixels: at scale 2 the font is
    // rasterised at twice the size and must still end above the bottom edge.
    m_canvas.fill(Qt::transparent);
    {
        QPainter painter(&m_canvas);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(QPoint(0, 0), m_canvas.deviceIndependentSize().toSize()), kFlags, text);
    }
    const int bottom = inkBottom(m_canvas);
    const int edge = qRound(kLabelHeight * m_ratio);
    const QString painted = QStringLiteral("row %1 painted down to device pixel row %2 of %3")
                                .arg(row).arg(bottom).arg(edge);
    QVERIFY2(bottom > 0 && bottom < edge, qPrintable(painted));
    m_deepestInk = std::max(m_deepestInk, bottom);
}

void TestCatalogueFit::cleanupTestCase()
{
    if (m_tightestRow)
        qInfo("tallest layout: row %d, %d of %d px; lowest ink at device pixel row %d of %d", m_tightestRow,
              m_tightestHeight, kLabelHeight, m_deepestInk, qRound(kLabelHeight * m_ratio));
}

QTEST_MAIN(TestCatalogueFit)
#include "tst_catalogue_fit.moc"
