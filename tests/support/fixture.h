#pragma once
// The window logic on the recording fake view, a scripted generator and an
// in-memory writer. By default started, with the start-up's calls cleared,
// so a test sees only what its own steps did. A test that shows a fault of a
// special view or writer passes it in: BasicFixture<SizedWindow>, or
// BasicFixture<FakeView, OrderedWriter> (a writer made from the view, if it takes one).

#include "app/windowcontroller.h"
#include "passages/catalogue.h"
#include "passages/draw.h"
#include "support/fakeview.h"
#include "support/fakewriter.h"
#include "support/scriptedrandom.h"
#include "support/snapshot.h"

#include <QByteArray>
#include <QString>

#include <type_traits>

namespace sapienta::test {

// r2 that lands the draw on index k (1..568): the middle of [(k-1)/568, k/568).
inline float r2For(int index)
{
    return static_cast<float>((index - 0.5) / 568.0);
}

// The fake view's look and counters, the logic's state, the writer's entries.
inline Snapshot snapshotOf(const FakeView &view, const WindowController &controller, const FakeWriter &writer)
{
    Snapshot s;
    s.title = view.titleText;
    s.text = view.text;
    s.fontSize = view.fontSize;
    s.textColor = view.textColor;
    s.backColor = view.backColor;
    s.state = controller.state();
    s.beeps = view.beeps;
    s.messageBoxes = view.messageBoxes;
    s.quits = view.quits;
    s.refreshes = view.refreshes;
    s.saved = writer.entries.size();
    return s;
}

enum class Start { Now, Later };

template<class View = FakeView, class Writer = FakeWriter>
struct BasicFixture {
    View view;
    ScriptedRandom random;
    Writer writer = makeWriter();
    WindowController controller{view, random, writer};

    // Later: the test sets up the view, then calls controller.start() itself
    // and sees every call start-up makes.
    explicit BasicFixture(Start when = Start::Now)
    {
        if (when == Start::Now) {
            controller.start();
            view.calls.clear();
        }
    }

    // One draw that shows index k.
    void drawIndex(int k)
    {
        random.drawEndingIn(r2For(k));
        controller.drawPassage();
    }

    void key(int code) { controller.keyPressed(static_cast<std::int16_t>(code)); }

    // Steps as text: a number draws that row, "P" is Previous, "C" the color
    // mode, "B" black on white, "S" a save.
    void run(const QString &steps)
    {
        for (const QString &step : steps.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (step == QLatin1String("P"))
                controller.run(Command::Previous);
            else if (step == QLatin1String("C"))
                controller.run(Command::Color);
            else if (step == QLatin1String("B"))
                controller.run(Command::BlackOnWhite);
            else if (step == QLatin1String("S"))
                controller.run(Command::Save);
            else
                drawIndex(step.toInt());
        }
    }

    // Everything the writer took, in order.
    QByteArray written() const
    {
        QByteArray all;
        for (const std::string &e : writer.entries)
            all += QByteArray::fromStdString(e);
        return all;
    }

    std::u16string textOf(int index) const
    {
        return shownText(lookupPassage(static_cast<std::int16_t>(index)));
    }

    Snapshot snapshot() const { return snapshotOf(view, controller, writer); }

private:
    Writer makeWriter()
    {
        if constexpr (std::is_constructible_v<Writer, View &>)
            return Writer(view);
        else
            return Writer();
    }
};

using Fixture = BasicFixture<>;

} // namespace sapienta::test
