#pragma once
// The window logic after start-up, on the fake view, a scripted generator
// and an in-memory writer.

#include "passages/catalogue.h"
#include "passages/draw.h"
#include "support/fakeview.h"
#include "support/fakewriter.h"
#include "app/windowcontroller.h"
#include "support/scriptedrandom.h"

namespace sapienta::test {

// r2 that lands the draw on index k (1..568): the middle of [(k-1)/568, k/568).
inline float r2For(int index)
{
    return static_cast<float>((index - 0.5) / 568.0);
}

struct LogicFixture {
    FakeView view;
    ScriptedRandom random;
    FakeWriter writer;
    WindowController controller{view, random, writer};

    LogicFixture()
    {
        controller.start();
        view.calls.clear();
    }

    // One draw that shows index k.
    void drawIndex(int k)
    {
        random.drawEndingIn(r2For(k));
        controller.drawPassage();
    }

    void key(int code)
    {
        controller.keyPressed(static_cast<std::int16_t>(code));
    }

    std::u16string textOf(int index) const { return shownText(lookupPassage(static_cast<std::int16_t>(index))); }
};

} // namespace sapienta::test
