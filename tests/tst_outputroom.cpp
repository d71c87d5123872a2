// The room a Wayland output really has, from what the compositor told: which
// output is Qt's screen, device or logical pixels, the bounds over the scale.
#include "app/outputroom.h"

#include <QTest>

using namespace sapienta;

// A QTest column can hold only types known to Qt's meta-type system, so the project's types and
// their optional and vector forms are declared here. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(sapienta::OutputSeen)
Q_DECLARE_METATYPE(std::optional<sapienta::OutputSeen>)
Q_DECLARE_METATYPE(std::vector<sapienta::OutputSeen>)
Q_DECLARE_METATYPE(sapienta::OutputRoom)
Q_DECLARE_METATYPE(std::optional<sapienta::OutputRoom>)

namespace {

// The design window at 96 dpi with room for a frame and panels.
constexpr OutputRoom kWanted{1131, 787};

} // namespace

// Follows the two steps in turn: first which output is Qt's screen, then how much room that output
// leaves. QTest pairs each test with the slot of the same name ending in _data.
class TestOutputRoom : public QObject {
    Q_OBJECT
private slots:
    void theScreenIsTheOutputAtItsCorner_data();
    void theScreenIsTheOutputAtItsCorner();
    void theRoomIsTheModeOverTheScaleWithinTheBounds_data();
    void theRoomIsTheModeOverTheScaleWithinTheBounds();
};

void TestOutputRoom::theScreenIsTheOutputAtItsCorner_data()
{
    QTest::addColumn<std::vector<OutputSeen>>("outputs");
    // The test takes "a choice is expected" from chosenX >= 0, so outputs in these rows must not
    // stand at a negative x.
    QTest::addColumn<int>("chosenX"); // -1: none
    // The fields are the corner, the mode's size and the scale. A mode of 0 by 0 stands for an
    // output that has told none.
    const OutputSeen left{0, 0, 1920, 1080, 1};
    const OutputSeen right{1920, 0, 2560, 1440, 2};
    const OutputSeen noMode{0, 0, 0, 0, 1};
    QTest::newRow("no output") << std::vector<OutputSeen>{} << -1;
    QTest::newRow("an output without a mode") << std::vector<OutputSeen>{noMode} << -1;
    QTest::newRow("the one output") << std::vector<OutputSeen>{left} << 0;
    QTest::newRow("the second, at the corner") << std::vector<OutputSeen>{left, right} << 1920;
    // The same two outputs in the other order: with the row before, this rules out a choice that
    // goes by the place in the list.
    QTest::newRow("the first, at the corner") << std::vector<OutputSeen>{right, left} << 1920;
    QTest::newRow("none at the corner: the first with a mode")
        << std::vector<OutputSeen>{noMode, right, OutputSeen{3840, 0, 1280, 720, 1}} << 1920;
}

void TestOutputRoom::theScreenIsTheOutputAtItsCorner()
{
    QFETCH(std::vector<OutputSeen>, outputs);
    QFETCH(int, chosenX);
    // Qt's screen stands at 1920,0.
    const std::optional<OutputSeen> chosen = outputOfScreen(outputs, 1920, 0);
    QCOMPARE(chosen.has_value(), chosenX >= 0);
    if (chosen)
        QCOMPARE(chosen->x, chosenX);
}

void TestOutputRoom::theRoomIsTheModeOverTheScaleWithinTheBounds_data()
{
    QTest::addColumn<OutputRoom>("screen"); // Qt's screen at 0,0
    QTest::addColumn<std::optional<OutputSeen>>("output");
    QTest::addColumn<OutputRoom>("bounds"); // 0 by 0: none given
    QTest::addColumn<bool>("asksBounds");
    QTest::addColumn<std::optional<OutputRoom>>("room");
    // A typed empty optional, because the value streamed into a row must have exactly the column's
    // type; a bare std::nullopt would not.
    const std::optional<OutputRoom> none;
    // mutter at 200 %: Qt has the mode's device pixels, so do the bounds.
    QTest::newRow("device pixels, bounds with a panel")
        << OutputRoom{1920, 1080} << std::optional(OutputSeen{0, 0, 1920, 1080, 2}) << OutputRoom{1920, 1016} << true
        << std::optional(OutputRoom{960, 508});
    // Without bounds the whole mode counts: 1920x1080 over scale 2 is 960x540.
    QTest::newRow("device pixels, no bounds") << OutputRoom{1920, 1080} << std::optional(OutputSeen{0, 0, 1920, 1080, 2})
                                              << OutputRoom{} << true << std::optional(OutputRoom{960, 540});
    // Bounds can only take room away: 3840x2160 over 2 would be 1920x1080, but the output holds
    // 960x540 and the smaller wins.
    QTest::newRow("device pixels, bounds wider than the output")
        << OutputRoom{1920, 1080} << std::optional(OutputSeen{0, 0, 1920, 1080, 2}) << OutputRoom{3840, 2160} << true
        << std::optional(OutputRoom{960, 540});
    // A height of 0 is no limit. Taken as one, it would leave a room of no height instead of 540.
    QTest::newRow("device pixels, bounds without a height")
        << OutputRoom{1920, 1080} << std::optional(OutputSeen{0, 0, 1920, 1080, 2}) << OutputRoom{1920, 0} << true
        << std::optional(OutputRoom{960, 540});
    // 2560x1440 at 200 % holds 1280x720, less than wanted: bounds asked.
    QTest::newRow("2560x1440 at scale 2") << OutputRoom{2560, 1440} << std::optional(OutputSeen{0, 0, 2560, 1440, 2})
                                          << OutputRoom{2560, 1376} << true << std::optional(OutputRoom{1280, 688});
    // KWin at 150 %: Qt already has the logical 1280x720 of a 1920x1080
    // mode at scale 2, and the bounds are logical too.
    QTest::newRow("logical pixels, bounds with a panel")
        << OutputRoom{1280, 720} << std::optional(OutputSeen{0, 0, 1920, 1080, 2}) << OutputRoom{1280, 676} << true
        << std::optional(OutputRoom{1280, 676});
    // 1024x600 is under the wanted size, so bounds are asked for. With none given, the room equals
    // what Qt already has, and the result stays empty.
    QTest::newRow("small screen, no bounds: the screen is all there is")
        << OutputRoom{1024, 600} << std::optional(OutputSeen{0, 0, 1024, 600, 1}) << OutputRoom{} << true << none;
    QTest::newRow("roomy screen: no bounds asked, nothing less")
        << OutputRoom{1920, 1080} << std::optional(OutputSeen{0, 0, 1920, 1080, 1}) << OutputRoom{} << false << none;
    QTest::newRow("no output known: Qt's size, within the bounds")
        << OutputRoom{1280, 720} << std::optional<OutputSeen>{} << OutputRoom{1280, 690} << true
        << std::optional(OutputRoom{1280, 690});
}

void TestOutputRoom::theRoomIsTheModeOverTheScaleWithinTheBounds()
{
    QFETCH(OutputRoom, screen);
    QFETCH(std::optional<OutputSeen>, output);
    QFETCH(OutputRoom, bounds);
    QFETCH(bool, asksBounds);
    QFETCH(std::optional<OutputRoom>, room);
    const OutputQuestion question{0, 0, screen.width, screen.height, kWanted};
    const OutputReading reading = readOutput(question, output);
    QCOMPARE(reading.asksBounds, asksBounds);
    // The reading from the first step goes into the second together with the bounds, as the scale
    // to divide by depends on whether Qt's size was in device or logical pixels.
    const std::optional<OutputRoom> got = roomWithin(question, reading, bounds);
    // Compared before the sizes, so that room holds a value whenever got does.
    QCOMPARE(got.has_value(), room.has_value());
    if (got) {
        QCOMPARE(got->width, room->width);
        QCOMPARE(got->height, room->height);
    }
}

QTEST_APPLESS_MAIN(TestOutputRoom)
#include "tst_outputroom.moc"
