// Every row fits the label: shown in the real window's label (its font, the
// size start-up gives it, its word wrap and alignment, CR LF as line breaks),
// no row runs past the bottom edge. Run once at scale 1 and once with
// QT_SCALE_FACTOR=2.
#include "passages/catalogue.h"
#include "passages/passage.h"
#include "widgets/mainwindow.h"
#include "widgets/passagelabel.h"
#include "support/fakewriter.h"
#include "support/scriptedrandom.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace sapienta;
using namespace sapienta::test;

namespace {

// The label's size in pixels at 96 DPI below a 19-pixel menu bar, as the
// window's start-up sets it.
constexpr int kLabelWidth = 1067;
constexpr int kLabelHeight = 640;

QString q(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()));
}

// The flags the label lays its text out with, read off the label.
int layoutFlags(const QLabel &label)
{
    return static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
}

// The lowest pixel row with any light pixel (the text is white on black), -1
// when none. Scans from the bottom up and stops at the first inked row, so the
// empty part below costs little.
int inkBottom(const QImage &image)
{
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
        if (std::any_of(line, line + image.width(), [](quint32 pixel) { return (pixel & 0xFFFFFFu) != 0; }))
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
    // Shows a text in the window's label as a draw does, at the given size.
    void show(std::u16string_view text, float points)
    {
        m_window->setLabelFontSize(points);
        m_window->setLabelText(text);
    }

    ScriptedRandom m_random;
    FakeWriter m_writer;
    std::unique_ptr<MainWindow> m_window;
    PassageLabel *m_label = nullptr;
    int m_below = 0;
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
    m_window = std::make_unique<MainWindow>(m_random, m_writer);
    m_label = m_window->label();
    QCOMPARE(m_label->size(), QSize(kLabelWidth, kLabelHeight));
    QCOMPARE(m_label->contentsRect(), m_label->rect());
    const QFontInfo info(m_label->font());
    if (info.family() != QStringLiteral("Liberation Sans"))
        QFAIL(qPrintable(QStringLiteral("\"Arial\" resolves to \"%1\", not Liberation Sans: install "
                                        "fonts-liberation2 (tools/install-deps.sh)")
                             .arg(info.family())));
    QVERIFY(info.bold());
    QCOMPARE(info.pixelSize(), 48); // 36 points at 96 DPI

    QScreen *screen = QApplication::primaryScreen();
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
    m_below = 2 * QFontMetrics(m_label->font()).lineSpacing();
    m_canvas = QImage(QSize(kLabelWidth, kLabelHeight + m_below) * m_ratio, QImage::Format_ARGB32_Premultiplied);
    m_canvas.setDevicePixelRatio(m_ratio);
}

void TestCatalogueFit::crLfIsOneLineBreak()
{
    // The layout must see CR LF as one break: citation, an empty line, then
    // the passage, as the label shows it.
    show(shownText(kOpeningPassage), 36);
    const int spacing = QFontMetrics(m_label->font()).lineSpacing();
    const int lines = m_label->heightForWidth(kLabelWidth) / spacing;
    show(kOpeningPassage.text, 36);
    const int passageLines = m_label->heightForWidth(kLabelWidth) / spacing;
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
    show(shownText(entry), entry.fontSize);
    QCOMPARE(m_label->font().pointSizeF(), double(entry.fontSize));
    QCOMPARE(m_label->text(), q(shownText(entry)));

    // The lines as the label lays them out, in its logical pixels: the height
    // it asks for at its width, and the text's box at the label's flags.
    const QRect used = QFontMetrics(m_label->font()).boundingRect(m_label->contentsRect(), layoutFlags(*m_label),
                                                                  m_label->text());
    const int wanted = m_label->heightForWidth(kLabelWidth);
    const QString where = QStringLiteral("row %1 at %2 pt: %3x%4 px (the label asks for %5) in %6x%7")
                              .arg(row).arg(entry.fontSize).arg(used.width()).arg(used.height()).arg(wanted)
                              .arg(kLabelWidth).arg(kLabelHeight);
    QVERIFY2(used.top() >= 0 && used.bottom() < kLabelHeight, qPrintable(where));
    QVERIFY2(used.left() >= 0 && used.right() < kLabelWidth, qPrintable(where));
    QVERIFY2(wanted <= kLabelHeight, qPrintable(where));
    if (used.height() > m_tightestHeight) {
        m_tightestHeight = used.height();
        m_tightestRow = row;
    }

    // The glyphs as the label paints them, in device pixels: at scale 2 the
    // font is rasterised at twice the size and must still end above the
    // bottom edge. The label is made two lines taller for the paint, so what
    // runs past its edge shows; its text is aligned to the top, so the lines
    // fall where they fall at its own size.
    m_canvas.fill(Qt::transparent);
    m_label->resize(kLabelWidth, kLabelHeight + m_below);
    m_label->render(&m_canvas);
    m_label->resize(kLabelWidth, kLabelHeight);
    QVERIFY(m_label->alignment() & Qt::AlignTop);
    const int bottom = inkBottom(m_canvas);
    const int edge = qRound(kLabelHeight * m_ratio);
    const QString painted = QStringLiteral("row %1 painted down to device pixel row %2 of %3")
                                .arg(row).arg(bottom).arg(edge);
    QVERIFY2(bottom > 0 && bottom < edge, qPrintable(painted));
    m_deepestInk = std::max(m_deepestInk, bottom);
}

void TestCatalogueFit::cleanupTestCase()
{
    m_window.reset();
    if (m_tightestRow)
        qInfo("tallest layout: row %d, %d of %d px; lowest ink at device pixel row %d of %d", m_tightestRow,
              m_tightestHeight, kLabelHeight, m_deepestInk, qRound(kLabelHeight * m_ratio));
}

QTEST_MAIN(TestCatalogueFit)
#include "tst_catalogue_fit.moc"
