#pragma once
// The window logic after start-up, on the fake window, a scripted generator
// and an in-memory writer.

#include "catalogue.h"
#include "draw.h"
#include "fakewindow.h"
#include "fakewriter.h"
#include "form1.h"
#include "scriptedrandom.h"

namespace sapienta::test {

// r2 that lands the draw on index k (1..568): the middle of [(k-1)/568, k/568).
inline float r2For(int index)
{
    return static_cast<float>((index - 0.5) / 568.0);
}

struct LogicFixture {
    FakeWindow window;
    ScriptedRandom random;
    FakeWriter writer;
    Form1 form{window, random, writer};

    LogicFixture()
    {
        form.Load();
        window.calls.clear();
    }

    // One draw that shows index k.
    void drawIndex(int k)
    {
        random.drawEndingIn(r2For(k));
        form.DrawQuote();
    }

    void key(int code)
    {
        auto vk = static_cast<std::int16_t>(code);
        form.KeyDown(vk, 0);
    }

    std::u16string textOf(int index) const { return QuoteText(LookupQuote(static_cast<std::int16_t>(index))); }
};

} // namespace sapienta::test
