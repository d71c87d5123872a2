// Guarded 16-bit arithmetic and the floating-point status test, at their edges.
#include "core/checked.h"
#include "core/runtimeerror.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace sapienta;

Q_DECLARE_METATYPE(sapienta::ErrorKind)

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

// Qt Test pairs each slot with the slot of the same name plus "_data" and runs it once for each
// row added there. The last slot has no such partner and runs once.
class TestChecked : public QObject {
    Q_OBJECT
private slots:
    void roundToInt16_data();
    void roundToInt16();
    void floorToInt16_data();
    void floorToInt16();
    void counterStep_data();
    void counterStep();
    void floatingPointStatus_data();
    void floatingPointStatus();
    void floatingPointCheckIgnoresUnderflowAndInexact();
};

// Ties go to the even neighbour and the range is judged after rounding, so the two limits behave
// differently: 32767.5 ties to 32768 and overflows, while -32768.5 ties to -32768 and still fits.
// In rows that overflow, the expected value is a filler that the test doesn't compare.
void TestChecked::roundToInt16_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("overflows");
    QTest::addColumn<int>("expected");
    QTest::newRow("0.5 ties to 0") << 0.5 << false << 0;
    QTest::newRow("-0.5 ties to 0") << -0.5 << false << 0;
    QTest::newRow("1.5 ties to 2") << 1.5 << false << 2;
    QTest::newRow("2.5 ties to 2") << 2.5 << false << 2;
    QTest::newRow("-2.5 ties to -2") << -2.5 << false << -2;
    QTest::newRow("2.5000001 goes up") << 2.5000001 << false << 3;
    QTest::newRow("14.4999 goes down") << 14.4999 << false << 14;
    QTest::newRow("32767.4") << 32767.4 << false << 32767;
    QTest::newRow("32767.5 would be 32768") << 32767.5 << true << 0;
    QTest::newRow("-32768.5 ties to -32768") << -32768.5 << false << -32768;
    QTest::newRow("-32768.6") << -32768.6 << true << 0;
    QTest::newRow("32767 + 1") << 32767.0 + 1.0 << true << 0;
    // NaN compares false with both limits, so a range check that only asks "too small or too
    // large?" would let it through.
    QTest::newRow("NaN") << kNaN << true << 0;
    QTest::newRow("+inf") << kInf << true << 0;
    QTest::newRow("-inf") << -kInf << true << 0;
}

void TestChecked::roundToInt16()
{
    QFETCH(double, value);
    QFETCH(bool, overflows);
    QFETCH(int, expected);
    if (overflows) {
        // Caught by hand because the kind of the error is checked too, not just that something was
        // thrown.
        try {
            // The qualification is needed: inside this class the plain name finds the test slot,
            // which takes no argument.
            sapienta::roundToInt16(value);
            QFAIL("no overflow raised");
        } catch (const RuntimeError &e) {
            QCOMPARE(e.kind(), ErrorKind::Overflow);
        }
    } else {
        QCOMPARE(int(sapienta::roundToInt16(value)), expected);
    }
}

// Flooring turns the edges round compared with rounding: 32767.5 drops to 32767 and fits, while
// -32768.5 drops to -32769 and overflows.
void TestChecked::floorToInt16_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("overflows");
    QTest::addColumn<int>("expected");
    QTest::newRow("0.5") << 0.5 << false << 0;
    QTest::newRow("-0.5") << -0.5 << false << -1;
    QTest::newRow("1.5") << 1.5 << false << 1;
    QTest::newRow("2.5") << 2.5 << false << 2;
    QTest::newRow("1 + 567.999/568*568") << 568.9999 << false << 568;
    QTest::newRow("32767.4") << 32767.4 << false << 32767;
    QTest::newRow("32767.5") << 32767.5 << false << 32767;
    QTest::newRow("32767 + 1") << 32768.0 << true << 0;
    QTest::newRow("-32768.5 floors to -32769") << -32768.5 << true << 0;
    QTest::newRow("-32768.6") << -32768.6 << true << 0;
    QTest::newRow("-32768") << -32768.0 << false << -32768;
    QTest::newRow("NaN") << kNaN << true << 0;
    QTest::newRow("+inf") << kInf << true << 0;
    QTest::newRow("-inf") << -kInf << true << 0;
}

void TestChecked::floorToInt16()
{
    QFETCH(double, value);
    QFETCH(bool, overflows);
    QFETCH(int, expected);
    if (overflows) {
        QVERIFY_THROWS_EXCEPTION(RuntimeError, sapienta::floorToInt16(value));
    } else {
        QCOMPARE(int(sapienta::floorToInt16(value)), expected);
    }
}

// 32766 is the last start that can still step, to 32767. The negative rows show that only the
// upper end is guarded against.
void TestChecked::counterStep_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("overflows");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1000") << 1000 << false;
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("-32768") << -32768 << false;
    QTest::newRow("32766") << 32766 << false;
    QTest::newRow("32767 + 1") << 32767 << true;
}

void TestChecked::counterStep()
{
    QFETCH(int, start);
    QFETCH(bool, overflows);
    // Each start in the table fits 16 bits, so the cast keeps its value. The step changes this
    // variable in place, which is why it is compared afterwards.
    auto counter = static_cast<std::int16_t>(start);
    if (overflows) {
        QVERIFY_THROWS_EXCEPTION(RuntimeError, stepCounter(counter));
        QCOMPARE(int(counter), start); // left as it was, not wrapped
    } else {
        stepCounter(counter);
        QCOMPARE(int(counter), start + 1);
    }
}

void TestChecked::floatingPointStatus_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("raises");
    // a / b computed at run time, so the flags are really raised.
    QTest::newRow("ordinary") << 0.75 << 2.0 << false;
    QTest::newRow("invalid: 0/0") << 0.0 << 0.0 << true;
    QTest::newRow("division by zero") << 1.0 << 0.0 << true;
    // The quotient would be 1e318, beyond the largest finite double of about 1.8e308.
    QTest::newRow("overflow") << 1e308 << 1e-10 << true;
}

void TestChecked::floatingPointStatus()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, raises);
    // Volatile operands keep the compiler from working out the quotient beforehand, which could
    // leave no flag raised for the check to find.
    volatile double va = a;
    volatile double vb = b;
    // Constructed before the division, so that the division's flags are raised between
    // construction and the test.
    const FloatingPointCheck fp;
    const double result = va / vb;
    if (raises) {
        try {
            fp.test(result);
            QFAIL("no floating-point error raised");
        } catch (const RuntimeError &e) {
            QCOMPARE(e.kind(), ErrorKind::FloatingPoint);
        }
        // The flags were cleared: the next check starts clean.
        const FloatingPointCheck again;
        // A flag left over from the division would make this throw, although 1.0 itself is an
        // ordinary value.
        QCOMPARE(again.test(1.0), 1.0);
    } else {
        QCOMPARE(fp.test(result), a / b);
    }
}

// Ordinary arithmetic rounds nearly all the time, so these two conditions must pass. 1e-308 / 1e10
// gives about 1e-318, below the smallest normal double of about 2.2e-308, and 1/3 has no exact
// binary form.
void TestChecked::floatingPointCheckIgnoresUnderflowAndInexact()
{
    volatile double tiny = 1e-308;
    volatile double three = 3.0;
    const FloatingPointCheck fp;
    const double underflowed = tiny / 1e10; // underflow and inexact
    const double inexact = 1.0 / three;
    // Both divisions have already run, so this first test meets the flags of both; the value must
    // come back unchanged.
    QCOMPARE(fp.test(underflowed), underflowed);
    QCOMPARE(fp.test(inexact), inexact);
}

QTEST_APPLESS_MAIN(TestChecked)
#include "tst_checked.moc"
