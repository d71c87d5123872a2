// With the real generator: draws cover 1..568 evenly, and drawColorIndex gives
// the end colors half as often as the others and never black. Fixed seeds keep
// the results the same on every run.
#include "support/fakeview.h"
#include "support/fakewriter.h"
#include "app/windowcontroller.h"
#include "core/random.h"

#include <QTest>

#include <array>
#include <cmath>

using namespace sapienta;
using namespace sapienta::test;

namespace {
// A window that keeps nothing: the statistics need only the state.
class NullWindow : public FakeView {
public:
    void setTitle(std::u16string_view) override {}
    void setLabelFontSize(float) override {}
    void setLabelText(std::u16string_view) override {}
    void setLabelTextColor(Rgb) override {}
    void setLabelBackColor(Rgb) override {}
};

// Upper 99.9% points of chi-square: 567 and 13 degrees of freedom.
constexpr double kChi2Crit567 = 680.0;
constexpr double kChi2Crit13 = 34.5;
} // namespace

class TestDrawStats : public QObject {
    Q_OBJECT
private slots:
    void drawnIndexesAreUniform();
    void colorIndexesFollowTheirRounding();
};

void TestDrawStats::drawnIndexesAreUniform()
{
    NullWindow window;
    Pcg32Random random(20261222);
    FakeWriter writer;
    WindowController controller(window, random, writer);
    controller.start();
    constexpr int kDraws = 568 * 60;
    std::array<int, 569> counts{};
    for (int i = 0; i < kDraws; ++i) {
        controller.drawPassage();
        const int k = controller.state().passageIndex;
        QVERIFY(k >= 1 && k <= 568);
        ++counts[static_cast<std::size_t>(k)];
    }
    const double expected = double(kDraws) / 568;
    double chi2 = 0;
    for (int k = 1; k <= 568; ++k) {
        QVERIFY2(counts[static_cast<std::size_t>(k)] > 0, qPrintable(QString::number(k)));
        chi2 += std::pow(counts[static_cast<std::size_t>(k)] - expected, 2) / expected;
    }
    QVERIFY2(chi2 < kChi2Crit567, qPrintable(QStringLiteral("chi2 = %1").arg(chi2)));
}

void TestDrawStats::colorIndexesFollowTheirRounding()
{
    NullWindow window;
    Pcg32Random random(7);
    FakeWriter writer;
    WindowController controller(window, random, writer);
    controller.start();
    controller.run(Command::Color);
    constexpr int kDraws = 280'000;
    std::array<int, 16> counts{};
    for (int i = 0; i < kDraws; ++i) {
        controller.drawColorIndex();
        ++counts[static_cast<std::size_t>(controller.state().colorIndex)];
    }
    QCOMPARE(counts[0], 0);
    // 1 and 15 with probability 1/28 each, 2..14 with 1/14.
    double chi2 = 0;
    for (int k = 1; k <= 15; ++k) {
        const double p = (k == 1 || k == 15) ? 1.0 / 28 : 1.0 / 14;
        chi2 += std::pow(counts[static_cast<std::size_t>(k)] - p * kDraws, 2) / (p * kDraws);
    }
    QVERIFY2(chi2 < kChi2Crit13, qPrintable(QStringLiteral("chi2 = %1").arg(chi2)));
    const double ends = (counts[1] + counts[15]) / 2.0;
    double middle = 0;
    for (int k = 2; k <= 14; ++k)
        middle += counts[static_cast<std::size_t>(k)];
    middle /= 13;
    QVERIFY(std::abs(ends / middle - 0.5) < 0.03);
}

QTEST_APPLESS_MAIN(TestDrawStats)
#include "tst_drawstats.moc"
