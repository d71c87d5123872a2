// The generator's contract: the range, and what 0, positive and negative
// arguments do; plus a check that its values are spread evenly.
#include "core/random.h"

#include <QTest>

#include <cmath>
#include <vector>

using namespace sapienta;

namespace {
std::uint64_t fixedClock()
{
    return 12345;
}
} // namespace

class TestRandom : public QObject {
    Q_OBJECT
private slots:
    void sameSeedSameSequence();
    void valuesLieInHalfOpenUnitInterval();
    void zeroRepeatsTheLastValueWithoutAdvancing();
    void zeroBeforeAnyValueGivesTheSeededValue();
    void negativeArgumentFixesTheValueAndTheSequenceAfterIt();
    void randomizeTakesTheSeedFromTheClock();
    void valuesAreUniform();
};

void TestRandom::sameSeedSameSequence()
{
    Pcg32Random a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const float x = a.randomNext(1);
        QCOMPARE(b.randomNext(1), x);
        differs |= c.randomNext(1) != x;
    }
    QVERIFY(differs);
}

void TestRandom::valuesLieInHalfOpenUnitInterval()
{
    Pcg32Random g(2024);
    float lo = 1.0f, hi = 0.0f;
    for (int i = 0; i < 2'000'000; ++i) {
        const float r = g.randomNext(1.0f);
        QVERIFY(r >= 0.0f && r < 1.0f);
        // The draw multiplies by 568 in double: even the largest r stays below 569.
        QVERIFY(static_cast<double>(r) * 568.0 + 1.0 < 569.0);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    QVERIFY(lo < 1e-5f);
    QVERIFY(hi > 1.0f - 1e-5f);
}

void TestRandom::zeroRepeatsTheLastValueWithoutAdvancing()
{
    Pcg32Random g(99), reference(99);
    const float first = g.randomNext(3);
    QCOMPARE(g.randomNext(0), first);
    QCOMPARE(g.randomNext(0.0f), first);
    reference.randomNext(1);
    const float second = reference.randomNext(1);
    QCOMPARE(g.randomNext(0.25f), second); // any positive value advances by one
}

void TestRandom::zeroBeforeAnyValueGivesTheSeededValue()
{
    Pcg32Random g(5), h(5), other(6);
    const float seeded = g.randomNext(0);
    QCOMPARE(g.randomNext(0), seeded);
    QCOMPARE(h.randomNext(0), seeded);       // fixed by the seed...
    QVERIFY(other.randomNext(0) != seeded);  // ...not a constant
    QVERIFY(g.randomNext(1) != seeded);      // the next positive call moves on
}

void TestRandom::negativeArgumentFixesTheValueAndTheSequenceAfterIt()
{
    Pcg32Random a(1), b(2);
    b.randomNext(1);
    b.randomNext(1);
    const float va = a.randomNext(-5);
    QCOMPARE(b.randomNext(-5), va); // whatever came before
    for (int i = 0; i < 10; ++i)
        QCOMPARE(b.randomNext(1), a.randomNext(1));
    const float v6 = a.randomNext(-6);
    QVERIFY(v6 != va);
    QCOMPARE(a.randomNext(-5), va);
    QCOMPARE(a.randomNext(0), va);
}

void TestRandom::randomizeTakesTheSeedFromTheClock()
{
    Pcg32Random fromClock(&fixedClock), seeded(12345);
    fromClock.randomize();
    std::vector<float> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(fromClock.randomNext(1));
    fromClock.randomize(); // same clock reading: the same sequence again
    for (float x : first)
        QCOMPARE(fromClock.randomNext(1), x);
    // A fixed-seed generator returns to its seed.
    const float s1 = seeded.randomNext(1);
    seeded.randomNext(1);
    seeded.randomize();
    QCOMPARE(seeded.randomNext(1), s1);
    // The real clock gives different sequences on different runs.
    Pcg32Random run1, run2;
    bool differs = false;
    for (int i = 0; i < 8; ++i)
        differs |= run1.randomNext(1) != run2.randomNext(1);
    QVERIFY(differs);
}

void TestRandom::valuesAreUniform()
{
    // Chi-square over 256 bins: with 255 degrees of freedom the 99.9% point is
    // about 330; a fixed seed keeps the test deterministic.
    constexpr int kBins = 256;
    constexpr int kDraws = 1'000'000;
    std::vector<int> bins(kBins);
    Pcg32Random g(31337);
    for (int i = 0; i < kDraws; ++i)
        ++bins[static_cast<std::size_t>(g.randomNext(1) * kBins)];
    const double expected = double(kDraws) / kBins;
    double chi2 = 0;
    for (int n : bins)
        chi2 += (n - expected) * (n - expected) / expected;
    QVERIFY2(chi2 < 330.0, qPrintable(QString::number(chi2)));
}

QTEST_APPLESS_MAIN(TestRandom)
#include "tst_random.moc"
